// Inputs that a fuzzer rarely reaches: enormous files, numbers far past 32
// bits, names that are directories or lead nowhere, a name with blanks, and
// standard input that ends at every prompt. Each run must end within a couple
// of seconds with the program's normal behaviour or one clear message, and
// leave every file it was not told to write as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/control/menu_screen.h"
#include "tests/support/program_runner.h"
#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

// What "within a second or two" allows; a sanitized build runs several times
// slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double LIMIT_SECONDS = 6.0;
#else
constexpr double LIMIT_SECONDS = 2.0;
#endif

const std::string CARRIER_LINE = "CARRIER 38000\r\n";

// A text sample of `lines` duration lines, 560 µs marks and spaces.
std::string duration_lines(size_t lines) {
    std::string text;
    text.reserve(lines * 12);
    for (size_t i = 0; i < lines; ++i) text += (i % 2 == 0) ? "1:560 uSec\r\n" : "0:560 uSec\r\n";
    return text;
}

class BadInput : public ::testing::Test {
protected:
    // Runs quivox in the test's directory with what it emits going to the
    // file "emitted", and checks that it ended in time.
    ProgramRun run(std::vector<std::string> args, const std::string& input = "",
                   int timeout_ms = 30000) {
        ProgramOptions options;
        options.cwd = dir.path();
        options.args = std::move(args);
        options.input = input;
        options.env = {{"QUIVOX_SIM_EMITTER", dir.file("emitted")}};
        options.timeout_ms = timeout_ms;
        const auto start = std::chrono::steady_clock::now();
        ProgramRun result = run_program(options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(result.timed_out);
        EXPECT_LT(took.count(), LIMIT_SECONDS) << "the run took " << took.count() << " s";
        return result;
    }

    // What the emitter was sent since the last call.
    std::string take_emitted() {
        const std::string bytes = read_file(dir.file("emitted"));
        std::remove(dir.file("emitted").c_str());
        return bytes;
    }

    TempDir dir;
};

// The table holds 262144 durations: a file of a million lines plays what
// its first 262144 give, and says how many it left out.
TEST_F(BadInput, MillionLineTextSampleFilePlaysItsFirstDurations) {
    write_file(dir.file("first.txt"), CARRIER_LINE + duration_lines(262144));
    write_file(dir.file("million.txt"), CARRIER_LINE + duration_lines(1000000));
    const ProgramRun first = run({"-text", "first.txt"});
    const std::string expected = take_emitted();
    ASSERT_FALSE(expected.empty()) << first.err;

    const ProgramRun option = run({"-text", "million.txt"});
    EXPECT_EQ(option.exit_status, 0);
    EXPECT_EQ(option.err, "");
    const std::string by_option = take_emitted();
    EXPECT_EQ(by_option, expected) << first_difference(expected, by_option);

    const ProgramRun menu = run({}, "6\nmillion.txt\n7\n");
    EXPECT_NE(menu.out.find("Ignored 737856 durations past the first 262144.\n"), std::string::npos)
        << menu.out;
    EXPECT_NE(menu.out.find("Completed.\n\n" + menu_screen(25584, "LPT1")), std::string::npos);
    const std::string by_menu = take_emitted();
    EXPECT_EQ(by_menu, expected) << first_difference(expected, by_menu);
}

// A line of ten megabytes is read in chunks of 254 characters, each a line
// of its own; the run ends promptly either way.
TEST_F(BadInput, TenMegabyteLineEndsPromptly) {
    const std::string long_line(10 * 1024 * 1024, '7');
    const struct {
        const char* what;
        std::string content;
        int option_status;  // 1: refused, for want of a carrier
    } cases[] = {
        {"a comment line", "# " + long_line + "\r\n" + CARRIER_LINE + duration_lines(3), 0},
        {"a duration line", CARRIER_LINE + "1:" + long_line + "\r\n", 0},
        {"a carrier line", "CARRIER " + long_line + "\r\n" + duration_lines(3), 0},
        {"no line end at all", long_line, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.file("long.txt"), c.content);
        const ProgramRun option = run({"-text", "long.txt"});
        EXPECT_EQ(option.exit_status, c.option_status);
        EXPECT_EQ(option.out, "");
        const ProgramRun menu = run({}, "6\nlong.txt\n7\n");
        EXPECT_EQ(menu.exit_status, 0);
        // The flow ends, played or refused, and the menu comes back.
        const std::string tail = menu_screen(25584, "LPT1");
        ASSERT_GE(menu.out.size(), tail.size());
        EXPECT_EQ(menu.out.substr(menu.out.size() - tail.size()), tail);
        take_emitted();
    }
}

// Only the first 29999 bytes of a binary sample file are read, however big
// it is.
TEST_F(BadInput, HundredMegabyteBinaryFilePlaysItsFirstBytes) {
    std::string head(40000, '\0');
    for (size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>(i * 7 + 1);
    write_file(dir.file("big.bin"), head);
    ASSERT_EQ(truncate(dir.file("big.bin").c_str(), 100L * 1024 * 1024), 0);
    const std::string expected = head.substr(0, 29999);

    const ProgramRun option = run({"-binary", "big.bin"});
    EXPECT_EQ(option.exit_status, 0);
    EXPECT_EQ(option.err, "");
    EXPECT_EQ(take_emitted(), expected);

    const ProgramRun menu = run({}, "4\nbig.bin\n7\n");
    EXPECT_NE(menu.out.find("Code loaded.  Length = 239992 bits\nPlaying code...\nCompleted.\n\n"),
              std::string::npos)
        << menu.out;
    EXPECT_EQ(take_emitted(), expected);
}

// Numbers far outside 32 bits are held at the edge of their range, never
// wrapped onto another value: 2^32 + 25584 does not become 25584, 65538 does
// not become port 2.
TEST_F(BadInput, SettingsNumbersFarPast32Bits) {
    const struct {
        const char* settings;
        long speed;
        const char* port;
    } cases[] = {
        {"SPEED = 99999999999999999999999999\r\nLPT = 99999999999999999999\r\n", 2147483647,
         "LPT1"},
        {"SPEED = -99999999999999999999999999\r\nLPT = -99999999999999999999\r\n", -2147483648L,
         "LPT1"},
        {"SPEED = 4294992880\r\nLPT = 65538\r\n", 2147483647, "LPT1"},
        {"SPEED = 4294967296\r\nLPT = 4294967298\r\n", 2147483647, "LPT1"},
        {"SPEED = -4294967296\r\nLPT = 2\r\n", -2147483648L, "LPT2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        write_file(dir.file("QUIVOX.INI"), c.settings);
        const ProgramRun menu = run({}, "7\n");
        EXPECT_EQ(menu.out, menu_screen(c.speed, c.port));
        EXPECT_EQ(menu.exit_status, 0);
        // The file is only read.
        EXPECT_EQ(read_file(dir.file("QUIVOX.INI")), c.settings);
    }
}

// QUIVOX.INI is read at the start of both programs only as far as its first
// 64 KiB: neither a FIFO written to for ever nor a sparse file of a gigabyte
// holds the start up, and a line the bound cuts is left out, never read as a
// shorter number.
TEST_F(BadInput, ASettingsFileIsReadOnlyAsFarAsItsFirst64KiB) {
    std::string cut = "SPEED = 30000\r\n";
    while (cut.size() + 15 <= 65536 - 8) cut += "# a comment..\r\n";
    cut += std::string(65536 - 8 - cut.size(), '#') + "\r\n";
    cut += "SPEED = 12345\r\n";  // 6 bytes within the bound: "SPEED "
    ASSERT_EQ(cut.find("SPEED = 12345"), 65536u - 6);
    write_file(dir.file("cut.ini"), cut);
    write_file(dir.file("code.txt"), CARRIER_LINE + duration_lines(67));
    write_file(dir.file("exit"), "7\n");
    // The FIFO is held open for writing from the start (descriptor 3), so
    // that the program always finds a writer there and the writer never
    // waits; the program is the shell's last command, so that a time-out
    // ends it, and with it the writer.
    const std::string endless =
        "mkfifo QUIVOX.INI; exec 3<>QUIVOX.INI; "
        "yes 'SPEED = 30000' 2>/dev/null >QUIVOX.INI </dev/null 3<&- & exec ";
    const struct {
        const char* what;
        std::string script;
        long speed;  // -1: quivox-ir, which must end with status 0
    } cases[] = {
        {"a FIFO written to for ever", endless + "\"$0\" <exit", 30000},
        {"the same for quivox-ir", endless + "\"$1\" info code.txt >/dev/null", -1},
        {"a sparse gigabyte",
         "printf 'SPEED = 31000\\r\\n' >QUIVOX.INI; truncate -s 1G QUIVOX.INI; "
         "printf '7\\n' | \"$0\"",
         31000},
        {"a line cut by the bound", "cp cut.ini QUIVOX.INI; printf '7\\n' | \"$0\"", 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("QUIVOX.INI").c_str());
        ProgramOptions options;
        options.cwd = dir.path();
        options.timeout_ms = 10000;
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun r = run_shell(c.script, {QUIVOX_IR_BINARY}, options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(r.timed_out);
        EXPECT_LT(took.count(), LIMIT_SECONDS);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        if (c.speed >= 0) {
            EXPECT_EQ(r.out, menu_screen(c.speed, "LPT1"));
        }
    }
    std::remove(dir.file("QUIVOX.INI").c_str());
}

// Names that cannot be a file: a directory, and a file in a directory that
// does not exist. Each flow gives its one message; nothing is created and
// the directory keeps its content.
TEST_F(BadInput, NamesThatAreDirectoriesOrLeadNowhere) {
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    write_file(dir.file("folder/keep"), "kept");
    const std::string write_error = "ERROR!  Unable to open file for writing!\n\n";
    const std::string read_error = "ERROR!  Unable to open file for reading!\n\n";
    for (const std::string name : {"folder", ".", "missing/x", "folder/missing/x"}) {
        SCOPED_TRACE(name);
        const struct {
            const char* choice;
            std::string message;
        } flows[] = {
            {"3", write_error + "\n\n"},
            {"5", write_error + "\n\n"},
            {"4", read_error},
            {"6", read_error},
        };
        for (const auto& flow : flows) {
            SCOPED_TRACE(flow.choice);
            const ProgramRun menu = run({}, std::string(flow.choice) + "\n" + name + "\n7\n");
            EXPECT_NE(menu.out.find(": " + flow.message + menu_screen(25584, "LPT1")),
                      std::string::npos)
                << menu.out;
            EXPECT_EQ(menu.exit_status, 0);
        }
        for (const char* option : {"-binary", "-text"}) {
            const ProgramRun run_option = run({option, name});
            EXPECT_EQ(run_option.err, "ERROR!  Unable to open \"" + name + "\" for reading!\n\n");
            EXPECT_EQ(run_option.out, "");
        }
        EXPECT_FALSE(file_exists(dir.file("missing")));
        EXPECT_FALSE(file_exists(dir.file("folder/missing")));
        EXPECT_EQ(read_file(dir.file("folder/keep")), "kept");
        EXPECT_EQ(take_emitted(), "");
    }
}

// A name is one word: "my file.bin" records to "my", and "file.bin" then
// meets the menu, which drops it as no number and goes on.
TEST_F(BadInput, NameWithBlanksTakesItsFirstWord) {
    for (const char* choice : {"3", "5"}) {
        SCOPED_TRACE(choice);
        const ProgramRun menu = run({}, std::string(choice) + "\nmy file.bin\n7\n");
        EXPECT_EQ(menu.exit_status, 0);
        EXPECT_TRUE(file_exists(dir.file("my")));
        EXPECT_FALSE(file_exists(dir.file("file.bin")));
        EXPECT_FALSE(file_exists(dir.file("my file.bin")));
        // The menu after the flow, once for "file.bin" and once before 7.
        EXPECT_NE(menu.out.find(menu_screens(2, 25584, "LPT1")), std::string::npos);
        std::remove(dir.file("my").c_str());
    }
    write_file(dir.file("my"), CARRIER_LINE + duration_lines(3));
    const ProgramRun play = run({}, "6\nmy file.txt\n7\n");
    EXPECT_NE(play.out.find("Completed.\n\n"), std::string::npos) << play.out;
    EXPECT_NE(take_emitted(), "");
}

// Standard input that ends at any prompt: the flow goes through its
// remaining steps without waiting, each prompt shown once, and the program
// ends at the menu with status 0, nothing written.
TEST_F(BadInput, InputEndsAtEveryPrompt) {
    const std::string settings = "SPEED = 31000\r\nLPT = 2\r\n";
    const struct {
        const char* prompt;
        const char* input;
    } cases[] = {
        {"Choice: ", ""},
        {"Choice: ", "  \n\n"},
        {"Accept this speed (Y/N)?", "1\n"},
        {"New CPU Speed: ", "1\nn\n"},
        {"Write to INI file (Y/N)?", "1\ny\n"},
        {"Write to INI file (Y/N)?", "2\n"},
        {"BINARY file to save as: ", "3\n"},
        {"BINARY file to play: ", "4\n"},
        {"TEXT file to save as: ", "5\n"},
        {"TEXT file to play: ", "6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        write_file(dir.file("QUIVOX.INI"), settings);
        const ProgramRun menu = run({}, c.input);
        EXPECT_EQ(menu.exit_status, 0);
        EXPECT_EQ(menu.err, "");
        EXPECT_NE(menu.out.find(c.prompt), std::string::npos) << menu.out;
        // Each prompt is met once: nothing repeats it at the end of input.
        EXPECT_EQ(menu.out.find(c.prompt), menu.out.rfind(c.prompt)) << menu.out;
        EXPECT_EQ(read_file(dir.file("QUIVOX.INI")), settings);
        EXPECT_EQ(take_emitted(), "");
        // Nothing else: no file named from an empty answer.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"QUIVOX.INI"});
    }
}

// A name that must not hold the program: a FIFO that nothing reads would
// hold a save until another program came, and /dev/zero or /dev/urandom
// never end. Each is refused with the flow's one message, and a settings
// file of that kind reads as none. (A FIFO is read: see the files test.)
TEST_F(BadInput, FifoSavesAndEndlessDevicesAreRefused) {
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    const std::string write_error = "ERROR!  Unable to open file for writing!\n\n";
    const std::string read_error = "ERROR!  Unable to open file for reading!\n\n";
    const struct {
        const char* input;
        std::string message;
    } flows[] = {
        {"3\npipe\n7\n", write_error},        {"5\npipe\n7\n", write_error},
        {"4\n/dev/zero\n7\n", read_error},    {"6\n/dev/zero\n7\n", read_error},
        {"4\n/dev/urandom\n7\n", read_error}, {"6\n/dev/urandom\n7\n", read_error},
    };
    for (const auto& flow : flows) {
        SCOPED_TRACE(flow.input);
        const ProgramRun menu = run({}, flow.input, 5000);
        EXPECT_NE(menu.out.find(flow.message), std::string::npos) << menu.out;
    }
    for (const char* option : {"-text", "-binary"}) {
        for (const char* name : {"/dev/zero", "/dev/urandom"}) {
            SCOPED_TRACE(std::string(option) + " " + name);
            const ProgramRun run_option = run({option, name}, "", 5000);
            EXPECT_EQ(run_option.err,
                      "ERROR!  Unable to open \"" + std::string(name) + "\" for reading!\n\n");
        }
    }

    // The settings file as a link to a device without end.
    ASSERT_EQ(symlink("/dev/zero", dir.file("QUIVOX.INI").c_str()), 0);
    EXPECT_EQ(run({}, "7\n", 5000).out, menu_screen(25584, "LPT1"));
}

// Memory that runs out (ulimit -v) ends the program with one line and
// status 1, not an abort: a 16 MiB text sample file read into its table of
// 1 MiB, and the same file as the simulated remote, which is held whole. The
// limit is set a little above the least in which quivox starts at all, so
// that it does not hang on the size of this machine's libraries.
TEST_F(BadInput, MemoryThatRunsOutIsSaidInOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit";
#endif
    write_file(dir.file("big.txt"), CARRIER_LINE + duration_lines(16 * 1024 * 1024 / 12));
    write_file(dir.file("code.txt"), CARRIER_LINE + duration_lines(67));
    const std::string least =
        "for kb in $(seq 2000 250 40000); do "
        "(ulimit -v $kb; \"$0\" --version) >/dev/null 2>&1 && break; done; ";
    const struct {
        const char* script;
        const char* err;
    } cases[] = {
        {"ulimit -v $((kb + 512)); \"$0\" -text big.txt", "quivox: not enough memory\n"},
        {"ulimit -v $((kb + 512)); printf '6\\nbig.txt\\n7\\n' | \"$0\"",
         "quivox: not enough memory\n"},
        {"ulimit -v $((kb + 4096)); QUIVOX_SIM_REMOTE=big.txt \"$0\" -text code.txt",
         "quivox: QUIVOX_SIM_REMOTE: cannot read \"big.txt\": not enough memory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ProgramOptions options;
        options.cwd = dir.path();
        const ProgramRun r = run_shell(least + c.script, {}, options);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
