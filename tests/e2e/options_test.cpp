// The command line: which arguments are options, the usage text, and the
// order in which options act. Which port a playback used shows in the
// simulated PC's trace; what it sent shows in the emitter file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string USAGE_REST =
    "No options brings up a menu system\n"
    "-speed xxxx sets speed to xxxx\n"
    "-lpt1 -lpt2 sets port to xxxx\n"
    "-binary xxxx plays BINARY IR file\n"
    "-text xxxx plays TEXT IR file\n";

// A short text sample: its synthesized waveform depends on the speed.
const char* const TEXT_SAMPLE =
    "# test signal\r\nCARRIER 38000\r\n1:900 uSec\r\n0:450 uSec\r\n1:560 uSec\r\n";

class Options : public ::testing::Test {
protected:
    void SetUp() override {
        write_bytes(dir_.file("a"), {0x80, 0x01, 0xF0});
        write_bytes(dir_.file("b"), {0x55, 0xAA});
        write_file(dir_.file("signal.txt"), TEXT_SAMPLE);
    }

    ProgramOptions options_for(const std::string& input = "") {
        std::remove(dir_.file("emitter").c_str());
        std::remove(dir_.file("trace").c_str());
        ProgramOptions options;
        options.cwd = dir_.path();
        options.input = input;
        options.env = {{"QUIVOX_SIM_EMITTER", dir_.file("emitter")},
                       {"QUIVOX_SIM_TRACE", dir_.file("trace")}};
        options.timeout_ms = 20000;
        return options;
    }
    ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
        ProgramOptions options = options_for(input);
        options.args = args;
        return run_program(options);
    }
    // `script` under sh in the scratch directory, "$0" the built quivox.
    ProgramRun run_sh(const std::string& script) { return run_shell(script, {}, options_for()); }

    std::string emitted() const { return read_file(dir_.file("emitter")); }
    bool trace_has(const std::string& text) const {
        return read_file(dir_.file("trace")).find(text) != std::string::npos;
    }

    TempDir dir_;
};

TEST_F(Options, UnknownFirstArgumentGivesTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"-LPT1"}, {"-lpt"}, {"-lpt1x"}, {"--lpt1"}, {"lpt1"}, {""}, {"bogus", "-lpt2"},
    };
    for (const auto& args : cases) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.out, "ERROR!  Usage: quivox [options]\n" + USAGE_REST) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_EQ(r.exit_status, 255) << args[0];
    }
    // A first argument that names an option's value is not seen as an option:
    // no usage, but the failed playback of a file named "-lpt2".
    EXPECT_EQ(run({"-binary", "-lpt2", "-speed"}).exit_status, 1);
}

TEST_F(Options, UsageNamesTheProgramAsItWasCalled) {
    ProgramOptions options;
    options.args = {"-x"};
    options.cwd = dir_.path();
    options.program_name = "/opt/ir tools/quivox";
    const ProgramRun r = run_program(options);
    EXPECT_EQ(r.out, "ERROR!  Usage: /opt/ir tools/quivox [options]\n" + USAGE_REST);
    EXPECT_EQ(r.exit_status, 255);
}

// Successful runs print nothing and end with status 0; an unknown argument
// after a recognised option ends processing quietly.
TEST_F(Options, OptionsActInOrderAndStopQuietlyAtAnUnknownOne) {
    struct Case {
        std::vector<std::string> args;
        std::string emitted;
        const char* port_used;  // data register of the playbacks, or nullptr
    };
    const std::string a("\x80\x01\xF0", 3), b("\x55\xAA", 2);
    const Case cases[] = {
        {{"-lpt2"}, "", nullptr},
        {{"-lpt1", "-speed", "30000"}, "", nullptr},
        {{"-speed"}, "", nullptr},
        {{"-lpt2", "bogus", "-binary", "a"}, "", nullptr},
        {{"-binary", "a", "-binary", "b"}, a + b, "out 0x378"},
        {{"-lpt2", "-binary", "a"}, a, "out 0x278"},
        {{"-binary", "a", "-lpt2"}, a, "out 0x378"},
        {{"-binary", "a", "-lpt2", "-binary", "b", "-lpt1", "-lpt1x", "-binary", "a"},
         a + b,
         "out 0x278"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        const std::string name = c.args[0] + " ... (" + std::to_string(c.args.size()) + ")";
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.exit_status, 0) << name;
        EXPECT_EQ(emitted(), c.emitted) << name;
        if (c.port_used != nullptr) {
            EXPECT_TRUE(trace_has(c.port_used)) << name;
        }
    }
}

TEST_F(Options, AnyArgumentStartsOnTheFirstPort) {
    write_file(dir_.file("QUIVOX.INI"), "SPEED = 30000\r\nLPT = 2\r\n");
    const ProgramRun r = run({"-binary", "a"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(emitted(), std::string("\x80\x01\xF0", 3));
    EXPECT_TRUE(trace_has("out 0x378"));
    EXPECT_FALSE(trace_has("out 0x278"));
    // Nothing given on the command line is saved.
    run({"-lpt2", "-speed", "31000"});
    EXPECT_EQ(read_file(dir_.file("QUIVOX.INI")), "SPEED = 30000\r\nLPT = 2\r\n");
}

TEST_F(Options, ValueIsTakenWhateverItLooksLike) {
    // "-binary -text" plays a binary sample file named "-text".
    write_bytes(dir_.file("-text"), {0x3C});
    const ProgramRun r = run({"-binary", "-text"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(emitted(), "\x3C");
}

TEST_F(Options, FailedPlaybackGoesOnWithTheNextArgument) {
    const ProgramRun r = run({"-binary", "missing", "-binary", "a"});
    EXPECT_NE(r.err.find("\"missing\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(emitted(), std::string("\x80\x01\xF0", 3));
}

// A playback that fails ends the run with status 1, its message unchanged,
// whichever option failed and whatever came after it; the menu's status
// stays 0.
TEST_F(Options, AFailedPlaybackMakesTheStatusOne) {
    write_file(dir_.file("nocarrier.txt"), "# no carrier\r\n1:900 uSec\r\n");
    const std::string a("\x80\x01\xF0", 3);
    const std::string unopened = "ERROR!  Unable to open \"missing\" for reading!\n\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
        std::string emitted;
        int status;
    } cases[] = {
        {{"-binary", "a", "-text", "signal.txt", "-binary", "a"}, "", "", 0},
        {{"-text", "missing", "-binary", "a"}, unopened, a, 1},
        {{"-binary", "a", "-binary", "missing"}, unopened, a, 1},
        {{"-text", "nocarrier.txt", "-binary", "a"},
         "ERROR!  No carrier frequency in \"nocarrier.txt\"!\n\n",
         a,
         1},
        // Processing stops at an unknown argument; the failure before it
        // stands.
        {{"-binary", "missing", "bogus", "-binary", "a"}, unopened, "", 1},
        // A missing value is an empty name, as before.
        {{"-binary"}, "ERROR!  Unable to open \"\" for reading!\n\n", "", 1},
        {{"-lpt2", "-text"}, "ERROR!  Unable to open \"\" for reading!\n\n", "", 1},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        const std::string name = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.exit_status, c.status) << name;
        EXPECT_EQ(r.err, c.err) << name;
        EXPECT_EQ(r.out, "") << name;
        if (!c.emitted.empty()) {
            EXPECT_EQ(emitted().substr(emitted().size() - c.emitted.size()), c.emitted) << name;
        } else if (c.status == 1) {
            EXPECT_EQ(emitted(), "") << name;
        }
    }

    // A port that cannot be used fails the playback as well.
    ProgramOptions options = options_for();
    options.env.push_back({"QUIVOX_PLATFORM", "ppdev"});
    options.env.push_back({"QUIVOX_PARPORT1", dir_.file("parport9")});
    for (const char* option : {"-binary", "-text"}) {
        options.args = {option, option == std::string("-text") ? "signal.txt" : "a"};
        const ProgramRun r = run_program(options);
        EXPECT_EQ(r.exit_status, 1) << option;
        EXPECT_NE(r.err.find("ERROR!  Unable to use the parallel port!\n\n"), std::string::npos)
            << r.err;
    }

    // The menu reports the same failure and ends as it always did.
    const ProgramRun menu = run({}, "4\nmissing\n6\nnocarrier.txt\n7\n");
    EXPECT_NE(menu.out.find("ERROR!  Unable to open file for reading!"), std::string::npos);
    EXPECT_NE(menu.out.find("ERROR!  No carrier frequency in file!"), std::string::npos);
    EXPECT_EQ(menu.exit_status, 0);
}

// "-" after -binary or -text is standard input when it is a file or a
// pipe, read by the rules of a named file; "./-" names a file called "-".
TEST_F(Options, DashIsStandardInput) {
    write_bytes(dir_.file("-"), {0x11, 0x12});
    EXPECT_EQ(run({"-binary", "-"}, "\x22").exit_status, 0);
    EXPECT_EQ(emitted(), "\x22");
    EXPECT_EQ(run({"-binary", "./-"}, "\x22").exit_status, 0);
    EXPECT_EQ(emitted(), "\x11\x12");

    ASSERT_EQ(run({"-text", "signal.txt"}).exit_status, 0);
    const std::string from_file = emitted();
    ASSERT_FALSE(from_file.empty());
    const ProgramRun piped = run({"-text", "-"}, TEXT_SAMPLE);
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(emitted(), from_file);

    // Redirected from a file, standard input is read from where it stands.
    const ProgramRun redirected = run_sh("\"$0\" -lpt2 -text - < signal.txt");
    EXPECT_EQ(redirected.exit_status, 0) << redirected.err;
    EXPECT_EQ(emitted(), from_file);
    EXPECT_TRUE(trace_has("out 0x278"));
    const ProgramRun skipped = run_sh("(head -c 1 >/dev/null; \"$0\" -binary -) < a");
    EXPECT_EQ(skipped.exit_status, 0) << skipped.err;
    EXPECT_EQ(emitted(), "\x01\xF0");

    // A device is refused, as it is by name: /dev/zero would never end.
    const ProgramRun device = run_sh("\"$0\" -text - -binary a < /dev/zero");
    EXPECT_EQ(device.err, "ERROR!  Unable to open \"-\" for reading!\n\n");
    EXPECT_EQ(device.exit_status, 1);
    EXPECT_EQ(emitted(), std::string("\x80\x01\xF0", 3));
}

// --help and -h print the usage on standard output and succeed; --version
// prints the version. Like an unknown argument, they end the processing.
TEST_F(Options, HelpAndVersion) {
    const std::string help = "Usage: quivox [options]\n" + USAGE_REST +
                             "-binary - and -text - play standard input (a file named - is ./-)\n"
                             "-h --help prints this text, --version the version\n"
                             "Exit status 1 when a playback failed\n";
    const std::string version = std::string("quivox ") + QUIVOX_VERSION + "\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string emitted;
        int status;
    } cases[] = {
        {{"--help"}, help, "", 0},
        {{"-h"}, help, "", 0},
        {{"--version"}, version, "", 0},
        {{"--help", "-binary", "a"}, help, "", 0},
        {{"-lpt2", "--version", "-binary", "a"}, version, "", 0},
        {{"-binary", "a", "-h"}, help, std::string("\x80\x01\xF0", 3), 0},
        {{"-binary", "missing", "-h"}, help, "", 1},
        // As an option's value it is a file name.
        {{"-binary", "--help"}, "", "", 1},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.exit_status, c.status) << c.args[0];
        EXPECT_EQ(emitted(), c.emitted) << c.args[0];
    }
    // Output that cannot be written is no success.
    const ProgramRun full = run_sh("\"$0\" --help > /dev/full");
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_EQ(full.err, "quivox: standard output: No space left on device\n");
}

// The speed shapes a text playback, so equal waveforms mean equal speeds.
TEST_F(Options, SpeedValueForms) {
    auto played_at = [&](const std::vector<std::string>& speed_args) {
        std::vector<std::string> args = speed_args;
        args.insert(args.end(), {"-text", "signal.txt"});
        const ProgramRun r = run(args);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        return emitted();
    };
    const std::string at_25000 = played_at({"-speed", "25000"});
    const std::string at_30000 = played_at({"-speed", "30000"});
    ASSERT_FALSE(at_25000.empty());
    ASSERT_NE(at_25000, at_30000);
    EXPECT_EQ(played_at({"-speed", "0"}), at_25000);
    EXPECT_EQ(played_at({"-speed", "abc"}), at_25000);
    EXPECT_EQ(played_at({"-speed", ""}), at_25000);
    EXPECT_EQ(played_at({"-speed", " \t+25000rpm"}), at_25000);
    EXPECT_EQ(played_at({"-speed", "30000x"}), at_30000);
    // Without "-speed" the file's speed stands.
    write_file(dir_.file("QUIVOX.INI"), "SPEED = 30000\r\n");
    EXPECT_EQ(played_at({}), at_30000);
    EXPECT_EQ(played_at({"-speed", "0"}), at_25000);
}

}  // namespace
