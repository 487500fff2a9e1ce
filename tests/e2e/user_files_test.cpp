// The files a user names, through the quivox executable: pipes and FIFOs are
// read in every flow, a read that fails after the open plays what came
// before it, a save leaves the old file or the whole new one and never a
// part, a file size limit fails the write rather than the program, and a
// closed standard stream is never taken by a file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/control/menu_screen.h"
#include "tests/support/program_runner.h"
#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string PLAY_PROMPT = "BINARY file to play: ";
const std::string SAVE_PROMPT = "BINARY file to save as: ";
const std::string TEXT_PLAY_PROMPT = "TEXT file to play: ";
const std::string TEXT_SAVE_PROMPT = "TEXT file to save as: ";
const std::string WRITE_FAILED = "ERROR!  Unable to write file!\n\n";

// A text sample of a short NEC-like burst train.
const std::string CODE_TEXT =
    "# a test signal\r\nCARRIER 38000\r\n1:9000 uSec\r\n0:4500 uSec\r\n1:560 uSec\r\n"
    "0:1690 uSec\r\n1:560 uSec\r\n0:560 uSec\r\n1:560 uSec\r\n";

// `size` bytes that are never all dark and end lit.
std::string signal_bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * seed + 5) | 0x10);
    return bytes;
}

// The part of the output that follows `prompt`, up to the next "Menu".
std::string after(const std::string& out, const std::string& prompt) {
    const size_t at = out.find(prompt);
    if (at == std::string::npos) return "<no \"" + prompt + "\">";
    const size_t from = at + prompt.size();
    return out.substr(from, out.find("Menu", from) - from);
}

// The names in `dir`, sorted.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class UserFiles : public testing::Test {
protected:
    ProgramOptions options(const std::string& input = "") {
        ProgramOptions o;
        o.cwd = dir.path();
        o.input = input;
        o.env = env;
        o.timeout_ms = 10000;  // a run that waits forever fails in seconds
        return o;
    }
    ProgramRun run(const std::string& input, std::vector<std::string> args = {}) {
        ProgramOptions o = options(input);
        o.args = std::move(args);
        return run_program(o);
    }
    ProgramRun shell(const std::string& script, const std::string& input = "") {
        return run_shell(script, {}, options(input));
    }
    // Every transmission from now on lands in this file; returns and clears
    // what it holds.
    std::string take_emitted() {
        const std::string content = read_file(dir.file("emitted"));
        std::remove(dir.file("emitted").c_str());
        return content;
    }
    void receive(const std::string& window) {
        write_file(dir.file("receiver.bits"), "\x01" + window);
        env.push_back({"QUIVOX_SIM_RECEIVER_BITS", dir.file("receiver.bits")});
    }

    TempDir dir;
    std::vector<std::pair<std::string, std::string>> env{
        {"QUIVOX_SIM_EMITTER", dir.file("emitted")}};
};

// Joined by a pipe, a program's output plays as the same file would: from
// standard input, from /dev/fd/N, from a writer that starts late, in the
// menu's flows and from the command line, and as the settings file.
TEST_F(UserFiles, PipesArePlayedAsTheSameFileWouldBe) {
    write_file(dir.file("code.txt"), CODE_TEXT);
    const std::string code_bin = signal_bytes(700, 73);
    write_file(dir.file("code.bin"), code_bin);
    ASSERT_EQ(run("", {"-text", "code.txt"}).err, "");
    const std::string text_played = take_emitted();
    ASSERT_GT(text_played.size(), 1000u);
    ASSERT_EQ(run("", {"-speed", "31000", "-text", "code.txt"}).err, "");
    const std::string text_at_31000 = take_emitted();
    ASSERT_NE(text_at_31000, text_played);

    const struct {
        const char* script;
        const std::string& expected;
    } cases[] = {
        {"cat code.txt | \"$0\" -text /dev/stdin", text_played},
        {"\"$0\" -text /dev/stdin < code.txt", text_played},
        // Nothing written yet when quivox opens the pipe: it waits for it.
        {"{ sleep 0.3; cat code.bin; } | \"$0\" -binary /dev/stdin", code_bin},
        {"printf '4\\n/dev/fd/3\\n7\\n' > answers; cat code.bin | \"$0\" 3<&0 < answers", code_bin},
        {"printf '6\\n/dev/fd/3\\n7\\n' > answers; cat code.txt | \"$0\" 3<&0 < answers",
         text_played},
        // The settings file a link to standard input, a pipe.
        {"ln -sf /dev/stdin QUIVOX.INI; printf 'SPEED = 31000\\r\\n' | \"$0\" -text code.txt",
         text_at_31000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramRun r = shell(c.script);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.timed_out);
        if (r.out.find("Menu") != std::string::npos) {
            EXPECT_EQ(r.out.find("ERROR!"), std::string::npos) << r.out;
        }
        const std::string emitted = take_emitted();
        EXPECT_EQ(first_difference(c.expected, emitted), "identical");
    }
}

// A FIFO that no program writes to is an empty file, at once: no wait, in
// every flow and as the settings file.
TEST_F(UserFiles, AFifoWithNoWriterReadsAsEmptyAtOnce) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const ProgramRun menu = run("4\nfifo\n6\nfifo\n7\n");
    EXPECT_FALSE(menu.timed_out);
    EXPECT_EQ(after(menu.out, PLAY_PROMPT),
              "Code loaded.  Length = 0 bits\nPlaying code...\nCompleted.\n\n");
    EXPECT_EQ(after(menu.out, TEXT_PLAY_PROMPT),
              "Reading waveform file...\nERROR!  No carrier frequency in file!\n\n");

    const ProgramRun options = run("", {"-binary", "fifo", "-text", "fifo"});
    EXPECT_FALSE(options.timed_out);
    // The empty text file has no carrier: a failed playback.
    EXPECT_EQ(options.exit_status, 1);
    EXPECT_EQ(options.err, "ERROR!  No carrier frequency in \"fifo\"!\n\n");
    EXPECT_EQ(take_emitted(), "");

    ASSERT_EQ(rename(dir.file("fifo").c_str(), dir.file("QUIVOX.INI").c_str()), 0);
    const ProgramRun settings = run("7\n");
    EXPECT_FALSE(settings.timed_out);
    EXPECT_EQ(settings.out, menu_screen(25584, "LPT1"));
}

// /proc/self/mem opens but its first read fails: the file is played at the
// length read, none, as an empty file is, and no open failure is claimed.
TEST_F(UserFiles, AReadThatFailsAfterTheOpenPlaysWhatWasRead) {
    const ProgramRun option = run("", {"-binary", "/proc/self/mem"});
    EXPECT_EQ(option.exit_status, 0);
    EXPECT_EQ(option.err, "");
    EXPECT_EQ(option.out, "");

    const ProgramRun menu = run("4\n/proc/self/mem\n7\n");
    EXPECT_EQ(after(menu.out, PLAY_PROMPT),
              "Code loaded.  Length = 0 bits\nPlaying code...\nCompleted.\n\n");
    EXPECT_EQ(take_emitted(), "");
}

// With no byte allowed into any file (ulimit -f 0) every save fails: the old
// file stays as it was and nothing is left beside it; a recording says so.
TEST_F(UserFiles, ASaveThatFailsKeepsTheOldFileWhole) {
    const struct {
        const char* input;
        const char* name;
        const std::string& prompt;
        std::string reply;  // after the prompt; empty: the settings dialog
    } cases[] = {
        {"2\\ny\\n7\\n", "QUIVOX.INI", SAVE_PROMPT, ""},
        {"3\\nrecording\\n7\\n", "recording", SAVE_PROMPT, WRITE_FAILED + "\n\n"},
        {"5\\nrecording\\n7\\n", "recording", TEXT_SAVE_PROMPT, ""},
    };
    write_file(dir.file("emitted"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string old = "SPEED = 30000\r\nLPT = 1\r\nthe old file, longer than a new one";
        write_file(dir.file(c.name), old);
        const std::set<std::string> before = names_in(dir.path());
        const ProgramRun r = shell(std::string("ulimit -f 0; printf '") + c.input + "' | \"$0\"");
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file(c.name)), old);
        EXPECT_EQ(names_in(dir.path()), before);
        if (!c.reply.empty()) {
            EXPECT_EQ(after(r.out, c.prompt), c.reply);
        }
        if (c.prompt == TEXT_SAVE_PROMPT) {
            const std::string reply = after(r.out, c.prompt);
            EXPECT_EQ(reply.find("Wrote file."), std::string::npos) << reply;
            EXPECT_NE(reply.find(WRITE_FAILED + "\n\n"), std::string::npos) << reply;
        }
        std::remove(dir.file(c.name).c_str());
    }
}

// Two programs saving the same name at once: the file is always one of the
// two whole files, never a mixture of them, and nothing else is left.
TEST_F(UserFiles, SimultaneousSavesLeaveOneWholeFile) {
    constexpr int ROUNDS = 60;
    write_file(dir.file("a.bits"), "\x01" + signal_bytes(300, 73));
    write_file(dir.file("b.bits"), "\x01" + signal_bytes(4000, 31));
    // Each round's file is appended to "seen", and a line "--" after it.
    const std::string script =
        "printf '1\\nn\\n1\\ny\\n3\\nsame.bin\\n7\\n' > a.in; "
        "printf '1\\nn\\n123456789\\ny\\n3\\nsame.bin\\n7\\n' > b.in; "
        "i=0; while [ $i -lt " +
        std::to_string(ROUNDS) +
        " ]; do "
        "QUIVOX_SIM_RECEIVER_BITS=a.bits \"$0\" < a.in > /dev/null & "
        "QUIVOX_SIM_RECEIVER_BITS=b.bits \"$0\" < b.in > /dev/null & "
        "wait; cat QUIVOX.INI >> seen.ini; printf '\\n--\\n' >> seen.ini; "
        "cat same.bin >> seen.bin; printf '\\n--\\n' >> seen.bin; i=$((i + 1)); done";
    ProgramOptions o = options();
    o.timeout_ms = 120000;
    const ProgramRun r = run_shell(script, {}, o);
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const std::string a_bin = signal_bytes(299, 73);
    const std::string b_bin = signal_bytes(3999, 31);
    const struct {
        const char* seen;
        std::set<std::string> whole;
    } files[] = {
        {"seen.ini", {"SPEED = 1\r\nLPT = 1\r\n", "SPEED = 123456789\r\nLPT = 1\r\n"}},
        {"seen.bin", {a_bin, b_bin}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.seen);
        const std::string seen = read_file(dir.file(f.seen));
        int rounds = 0;
        for (size_t start = 0; start < seen.size(); ++rounds) {
            const size_t end = seen.find("\n--\n", start);
            ASSERT_NE(end, std::string::npos);
            const std::string content = seen.substr(start, end - start);
            EXPECT_EQ(f.whole.count(content), 1u)
                << "round " << rounds << ": " << content.size() << " bytes";
            start = end + 4;
        }
        EXPECT_EQ(rounds, ROUNDS);
    }
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"QUIVOX.INI", "a.bits", "a.in", "b.bits", "b.in", "emitted",
                                     "same.bin", "seen.bin", "seen.ini"}));
}

// What a save replaces: the end of a symbolic link to a regular file, not
// the link; a device is written in place. The old file's mode stays; a new
// file gets the umask's.
TEST_F(UserFiles, SavesReplaceWhatALinkNamesAndKeepTheMode) {
    receive(signal_bytes(200, 73));
    const std::string recorded = signal_bytes(199, 73);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    write_file(dir.file("sub/target.bin"), "old");
    ASSERT_EQ(chmod(dir.file("sub/target.bin").c_str(), 0604), 0);
    ASSERT_EQ(symlink("target.bin", dir.file("sub/link.bin").c_str()), 0);
    ASSERT_EQ(symlink("sub/link.bin", dir.file("chain.bin").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("null.bin").c_str()), 0);

    const ProgramRun r =
        shell("umask 027; printf '3\\nchain.bin\\n3\\nnull.bin\\n3\\nnew.bin\\n7\\n' | \"$0\"");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.find("ERROR!"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file("sub/target.bin")), recorded);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("sub/target.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    for (const char* link : {"chain.bin", "sub/link.bin", "null.bin"}) {
        ASSERT_EQ(lstat(dir.file(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
    }
    ASSERT_EQ(lstat(dir.file("new.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(dir.file("new.bin")), recorded);
    EXPECT_EQ(names_in(dir.file("sub")), (std::set<std::string>{"link.bin", "target.bin"}));
}

// A recording past the file size limit (ulimit -f, here 1024 or 2048 bytes
// against 5077) fails its write with the flow's message; the program goes on.
TEST_F(UserFiles, AFileSizeLimitFailsTheWriteNotTheProgram) {
    const ProgramRun r = shell("ulimit -f 2; printf '3\\nbig.bin\\n7\\n' | \"$0\"");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(after(r.out, SAVE_PROMPT), WRITE_FAILED + "\n\n");
    EXPECT_NE(r.out.rfind("Choice: "), r.out.find("Choice: ")) << r.out;
    EXPECT_FALSE(file_exists(dir.file("big.bin")));
}

// A standard stream closed at the start stays out of every file the program
// opens: the dialogue and the messages never land in the emitter file, and
// quivox-ir's report has somewhere to go.
TEST_F(UserFiles, AClosedStandardStreamIsNeverTakenByAFile) {
    const std::string code_bin = signal_bytes(500, 73);
    write_file(dir.file("code.bin"), code_bin);
    write_file(dir.file("code.txt"), CODE_TEXT);
    const struct {
        const char* script;
        int status;  // 1: the missing file's playback failed
    } scripts[] = {
        {"printf '4\\ncode.bin\\n7\\n' | \"$0\" >&-", 0},
        {"\"$0\" -binary missing.bin -binary code.bin 2>&-", 1},
        {"\"$0\" -binary code.bin <&- >&- 2>&-", 0},
    };
    for (const auto& [script, status] : scripts) {
        SCOPED_TRACE(script);
        const ProgramRun r = shell(script);
        EXPECT_EQ(r.exit_status, status) << r.err;
        const std::string emitted = take_emitted();
        EXPECT_EQ(first_difference(code_bin, emitted), "identical");
    }

    ProgramOptions o = options();
    const ProgramRun ir = run_shell("\"$1\" info code.txt >&-", {QUIVOX_IR_BINARY}, o);
    EXPECT_EQ(ir.exit_status, 0);
    EXPECT_EQ(ir.err, "");
    EXPECT_EQ(read_file(dir.file("code.txt")), CODE_TEXT);
}

}  // namespace
