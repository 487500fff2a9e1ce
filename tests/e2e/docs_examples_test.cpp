// Every example of the README, the documents in docs/ and the manual pages,
// taken from the files themselves and run with the built programs, so that an
// example that no longer holds fails here:
//
// - an example is a code block of a Markdown file (indented, or fenced as
//   ```sh) or a line between .nf and .fi (or .EX and .EE) of a manual page;
// - a block whose lines begin with "$ " is a transcript: each command runs
//   and what it prints (standard output, then standard error) must be what
//   the block shows. A line "..." stands for any lines, a line ending in
//   "..." for any end of that line; a line that begins with one of the
//   program's prompts holds the user's answer after it, which is typed in;
// - any other block is a list of commands, each of which must end with
//   status 0.
//
// Each block runs in a fresh copy of a directory of the files the examples
// name (power.txt and power.bin recorded as the README's session records
// them, and so on), on the simulated PC, with a PATH of the built quivox and
// quivox-ir, cat, and scripts/run standing for the build-and-start script
// (its own test covers the build), and with that directory as HOME. A program outside that PATH
// cannot run, so an example that needs the system (sudo, a device, a virtual machine) is named,
// with the reason, in NOT_RUN below: changed, it is a new example and fails until it is run or
// named again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::map<std::string, std::string> NOT_RUN = {
    {"scripts/test", "the command that runs this test"},
    {"scripts/vm-test            # every group of checks", "boots a virtual machine; CI runs it"},
    {"scripts/vm-test ppdev      # one group: ppdev, ir, lirc, protocols or usb (several may be "
     "named)",
     "boots a virtual machine; CI runs every group"},
    {"scripts/bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true",
     "minutes of timing; CI builds the benchmarks"},
    {"scripts/bench-count", "minutes under valgrind; CI builds the benchmarks"},
    {"cmake -S . -B build -DCMAKE_BUILD_TYPE=Release", "the build that scripts/test makes"},
    {"cmake --build build -j", "the build that scripts/test makes"},
    {"sudo cmake --install build        # quivox, quivox-ir and their manual pages",
     "installs into the system"},
    {"sudo modprobe parport_pc ppdev", "loads kernel modules"},
    {"sudo usermod -aG lp \"$USER\"                       # then log in again",
     "changes the system's users"},
    {"sudo usermod -aG lp \"$USER\"   # then log out and in again", "changes the system's users"},
    {"sudo setcap cap_sys_nice+ep \"$(command -v quivox)\" # real-time priority",
     "changes an installed file"},
    {"sudo setcap cap_sys_nice+ep \"$(command -v quivox)\"", "changes an installed file"},
    {"ls -l /dev/parport*          # crw-rw---- 1 root lp 99, 0 ... /dev/parport0",
     "needs a parallel port"},
    {"grep . /proc/sys/dev/parport/parport*/base-addr   # parport0/base-addr:632  0 ...",
     "needs a parallel port"},
    {"QUIVOX_PLATFORM=ppdev quivox -text tv-power.txt", "plays on a parallel port"},
    {"quivox-ir make necx:0x341256 --to ir-ctl -o key.ir && ir-ctl --send key.ir",
     "sends on an IR device"},
    {"sudo ir-keytable -s rc0 -c -w tv.toml", "loads a keymap into an IR device"},
};

// The program's prompts that a transcript shows with the user's answer.
const char* const PROMPTS[] = {
    "Choice: ",
    "TEXT file to save as: ",
    "BINARY file to save as: ",
    "TEXT file to play: ",
    "BINARY file to play: ",
};

struct Example {
    std::string where;  // FILE:LINE of the block's first line
    std::vector<std::string> lines;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

size_t indentation(const std::string& line) { return line.find_first_not_of(' '); }

// Code blocks of a Markdown file: indented by four blanks after a blank
// line, or fenced as ```sh (fences of other kinds hold no commands).
std::vector<Example> markdown_examples(const std::string& name, const std::string& text) {
    const std::vector<std::string> lines = lines_of(text);
    std::vector<Example> examples;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t indent = indentation(line);
        if (indent != std::string::npos && line.compare(indent, 3, "```") == 0) {
            const bool commands = line.substr(indent) == "```sh";
            Example example{name + ":" + std::to_string(i + 2), {}};
            for (++i; i < lines.size() && lines[i].substr(indentation(lines[i]) == std::string::npos
                                                              ? 0
                                                              : indentation(lines[i])) != "```";
                 ++i) {
                example.lines.push_back(lines[i].size() > indent ? lines[i].substr(indent) : "");
            }
            if (commands) examples.push_back(example);
            continue;
        }
        if (!starts_with(line, "    ") || (i > 0 && !lines[i - 1].empty())) continue;
        Example example{name + ":" + std::to_string(i + 1), {}};
        for (; i < lines.size() && (lines[i].empty() || starts_with(lines[i], "    ")); ++i) {
            example.lines.push_back(lines[i].empty() ? "" : lines[i].substr(4));
        }
        while (!example.lines.empty() && example.lines.back().empty()) example.lines.pop_back();
        examples.push_back(example);
    }
    return examples;
}

// What a line of a manual page shows: its escapes undone.
std::string unescape_roff(const std::string& line) {
    std::string shown;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            shown += line[i];
        } else if (line[i + 1] == '-' || line[i + 1] == 'e') {
            shown += line[i + 1] == '-' ? '-' : '\\';
            ++i;
        } else if (line[i + 1] == '&') {
            ++i;
        } else if (line.compare(i, 5, "\\(aq") == 0) {
            shown += '\'';
            i += 4;
        } else {
            shown += line[i];
        }
    }
    return shown;
}

// Each line between .nf and .fi (or .EX and .EE) of a manual page is an
// example of its own.
std::vector<Example> manual_examples(const std::string& name, const std::string& text) {
    const std::vector<std::string> lines = lines_of(text);
    std::vector<Example> examples;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == ".nf" || lines[i] == ".EX") {
            inside = true;
        } else if (lines[i] == ".fi" || lines[i] == ".EE") {
            inside = false;
        } else if (inside && !lines[i].empty() && lines[i][0] != '.') {
            examples.push_back({name + ":" + std::to_string(i + 1), {unescape_roff(lines[i])}});
        }
    }
    return examples;
}

std::vector<Example> all_examples() {
    std::vector<Example> examples;
    const auto add = [&](const std::vector<Example>& more) {
        examples.insert(examples.end(), more.begin(), more.end());
    };
    const std::string source = QUIVOX_SOURCE_DIR;
    add(markdown_examples("README.md", read_file(source + "/README.md")));
    for (const char* name : {"docs/real-hardware.md"}) {
        add(markdown_examples(name, read_file(source + "/" + name)));
    }
    for (const char* name : {"docs/quivox.1", "docs/quivox-ir.1"}) {
        add(manual_examples(name, read_file(source + "/" + name)));
    }
    return examples;
}

// A piece of what a transcript shows: text as it stands, the rest of a line
// (a line ending in "..."), any whole lines (a line "..."), or, at the end,
// whatever is left (the end of a prompt included).
struct Piece {
    enum Kind { as_shown, rest_of_line, any_lines, any_rest } kind;
    std::string text;
};

// Whether `shown` from `at` on is what `pieces` from `next` on show.
bool shows(const std::vector<Piece>& pieces, size_t next, const std::string& shown, size_t at) {
    if (next == pieces.size()) return at == shown.size();
    const Piece& piece = pieces[next];
    switch (piece.kind) {
        case Piece::as_shown:
            return shown.compare(at, piece.text.size(), piece.text) == 0 &&
                   shows(pieces, next + 1, shown, at + piece.text.size());
        case Piece::rest_of_line: {
            const size_t end = std::min(shown.find('\n', at), shown.size());
            for (size_t to = at; to <= end; ++to) {
                if (shows(pieces, next + 1, shown, to)) return true;
            }
            return false;
        }
        case Piece::any_lines:
            for (size_t from = at;; ++from) {
                if (shows(pieces, next + 1, shown, from)) return true;
                from = shown.find('\n', from);
                if (from == std::string::npos) return false;
            }
        case Piece::any_rest: return true;
    }
    return false;
}

// One command of a transcript: what is typed, what it shows.
struct Step {
    std::string command;
    std::string input;
    std::vector<Piece> expected;  // standard output, then standard error
};

std::vector<Step> transcript_steps(const std::vector<std::string>& lines) {
    std::vector<Step> steps;
    const auto close_last = [&] {
        std::vector<Piece>& expected = steps.back().expected;
        if (!expected.empty() && expected.back().kind == Piece::any_lines) {
            expected.back().kind = Piece::any_rest;
        }
    };
    for (const std::string& line : lines) {
        if (starts_with(line, "$ ")) {
            if (!steps.empty()) close_last();
            steps.push_back({line.substr(2), "", {}});
            continue;
        }
        Step& step = steps.back();
        if (line == "...") {
            step.expected.push_back({Piece::any_lines, ""});
            continue;
        }
        bool answered = false;
        for (const std::string prompt : PROMPTS) {
            if (starts_with(line, prompt) && line.size() > prompt.size()) {
                step.expected.push_back({Piece::as_shown, prompt});
                step.input += line.substr(prompt.size()) + "\n";
                answered = true;
            }
        }
        if (answered) continue;
        const bool open_end = line.size() >= 3 && line.compare(line.size() - 3, 3, "...") == 0;
        if (open_end) {
            step.expected.push_back({Piece::as_shown, line.substr(0, line.size() - 3)});
            step.expected.push_back({Piece::rest_of_line, ""});
            step.expected.push_back({Piece::as_shown, "\n"});
        } else {
            step.expected.push_back({Piece::as_shown, line + "\n"});
        }
    }
    if (!steps.empty()) close_last();
    return steps;
}

// A line of commands: joined where a line ends in a backslash.
std::vector<std::string> commands_of(const std::vector<std::string>& lines) {
    std::vector<std::string> commands;
    std::string pending;
    for (const std::string& line : lines) {
        if (!line.empty() && line.back() == '\\') {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        pending += line;
        if (!pending.empty()) commands.push_back(pending);
        pending.clear();
    }
    return commands;
}

std::string without_carriage_returns(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        plain += text[i];
    }
    return plain;
}

class DocsExamples : public testing::Test {
protected:
    // The files that the examples name, made once by the programs
    // themselves.
    static void SetUpTestSuite() {
        fixture_ = new TempDir;
        bin_ = new TempDir;
        for (const auto& [name, target] : std::map<std::string, std::string>{
                 {"quivox", QUIVOX_BINARY}, {"quivox-ir", QUIVOX_IR_BINARY}, {"cat", "/bin/cat"}}) {
            ASSERT_EQ(symlink(target.c_str(), bin_->file(name).c_str()), 0) << name;
        }
        const ProgramRun made = run_bash(
            *fixture_, "",
            "printf '5\\npower.txt\\n7\\n' | quivox >/dev/null && "
            "printf '3\\npower.bin\\n7\\n' | quivox >/dev/null && cat power.bin >raw.bin && "
            "quivox-ir make nec:4:9 -o mute.txt && quivox-ir make nec:4:10 -o play.txt && "
            "quivox-ir convert power.txt mute.txt --to lircd-raw -o tv.lircd.conf && "
            "mkdir scripts && printf '#!/bin/sh\\nexec quivox \"$@\"\\n' >scripts/run && "
            "chmod 755 scripts/run",
            bin_->path() + ":/bin:/usr/bin");
        ASSERT_EQ(made.exit_status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete fixture_;
        delete bin_;
    }

    static ProgramRun run_bash(const TempDir& dir, const std::string& input,
                               const std::string& command, const std::string& path) {
        ProgramOptions options;
        options.binary = "/bin/bash";
        options.program_name = "bash";
        options.args = {"-c", "PATH='" + path + "'; export PATH\n" + command};
        options.cwd = dir.path();
        options.input = input;
        options.timeout_ms = 30000;
        // The example's directory is the user's home: what quivox-ir keeps
        // for the user (its protocol file) stays in it.
        options.env = {{"HOME", dir.path()}, {"XDG_CONFIG_HOME", ""}};
        return run_program(options);
    }

    // A fresh directory of the fixture's files for one example.
    std::unique_ptr<TempDir> fresh_directory() {
        auto dir = std::make_unique<TempDir>();
        const ProgramRun copied =
            run_bash(*dir, "", "cp -a '" + fixture_->path() + "/.' .", "/bin:/usr/bin");
        EXPECT_EQ(copied.exit_status, 0) << copied.err;
        return dir;
    }

    ProgramRun run_example_command(const TempDir& dir, const std::string& command,
                                   const std::string& input = "") {
        return run_bash(dir, input, command, bin_->path());
    }

    static TempDir* fixture_;
    static TempDir* bin_;
};

TempDir* DocsExamples::fixture_ = nullptr;
TempDir* DocsExamples::bin_ = nullptr;

TEST_F(DocsExamples, EveryExampleRunsAsDocumented) {
    const std::vector<Example> examples = all_examples();
    // The extraction itself: the documents do hold examples of every kind.
    ASSERT_GT(examples.size(), 20u);
    std::map<std::string, bool> not_run_seen;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.where);
        const auto dir = fresh_directory();
        const bool transcript = starts_with(example.lines.front(), "$ ");
        if (transcript) {
            for (const Step& step : transcript_steps(example.lines)) {
                ASSERT_EQ(NOT_RUN.count(step.command), 0u) << step.command;
                const ProgramRun r = run_example_command(*dir, step.command, step.input);
                const std::string shown = without_carriage_returns(r.out + r.err);
                EXPECT_TRUE(shows(step.expected, 0, shown, 0))
                    << "$ " << step.command << "\nshows:\n"
                    << shown;
                EXPECT_EQ(r.exit_status, 0) << step.command;
            }
            continue;
        }
        for (const std::string& command : commands_of(example.lines)) {
            if (NOT_RUN.count(command) != 0) {
                not_run_seen[command] = true;
                continue;
            }
            const ProgramRun r = run_example_command(*dir, command);
            EXPECT_EQ(r.exit_status, 0) << command << "\n" << r.err;
            EXPECT_FALSE(r.timed_out) << command;
        }
    }
    // A name left over is an example that changed or went.
    for (const auto& [command, reason] : NOT_RUN) {
        EXPECT_TRUE(not_run_seen[command]) << "no longer an example: " << command;
    }
}

}  // namespace
