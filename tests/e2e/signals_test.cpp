// Signals as a user sends them to the quivox executable on the simulated PC:
// Ctrl-C, kill, a closed terminal, a test's timeout. The trace and emitter
// files are left exactly as an exit leaves them, a capture's wait gives way
// to the signal, and the signal then ends the program as it would have.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_kernel.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramOptions options_in(const TempDir& dir, std::string input,
                          std::vector<std::pair<std::string, std::string>> env) {
    ProgramOptions options;
    options.cwd = dir.path();
    options.input = std::move(input);
    options.env = std::move(env);
    options.timeout_ms = 20000;
    return options;
}

// A recording of the built-in remote and its playback, then Exit, or the
// signal at the next "Choice: ".
const char* const RECORD_AND_PLAY = "3\nrec.bin\n4\nrec.bin\n";

TEST(Signals, AnEndingSignalAtThePromptLeavesTheFilesAsAnExitDoes) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"QUIVOX_SIM_TRACE", dir.file("trace.txt")}, {"QUIVOX_SIM_EMITTER", dir.file("out.bin")}};
    const ProgramRun normal = run_program(options_in(dir, std::string(RECORD_AND_PLAY) + "7\n", files));
    ASSERT_EQ(normal.exit_status, 0) << normal.err;
    const std::string trace = read_file(dir.file("trace.txt"));
    const std::string emitted = read_file(dir.file("out.bin"));
    ASSERT_NE(trace.find("in 0x379 0xff *"), std::string::npos) << trace;
    ASSERT_GT(emitted.size(), 4000u);

    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                           SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGRTMIN + 1};
    for (const int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        std::remove(dir.file("trace.txt").c_str());
        std::remove(dir.file("out.bin").c_str());
        ProgramOptions options = options_in(dir, RECORD_AND_PLAY, files);
        // The first "Choice: " is the menu before the recording; three
        // menus later the playback is done.
        options.signal = {signal_number, "Choice: ", 3};
        const ProgramRun run = run_program(options);
        ASSERT_TRUE(run.signal_sent) << run.out;
        EXPECT_EQ(run.exit_status, 128 + signal_number) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string signalled_trace = read_file(dir.file("trace.txt"));
        EXPECT_EQ(signalled_trace, trace) << first_difference(trace, signalled_trace);
        EXPECT_EQ(read_file(dir.file("out.bin")), emitted);
    }
}

// A trace that cannot be written is reported as the emitter file is, in one
// line with the system's reason; the program goes on and ends as it would.
TEST(Signals, ATraceThatCannotBeWrittenIsReportedAsTheEmitterFileIs) {
    TempDir dir;
    write_file(dir.file("code.bin"), "\xA0\x01");
    for (const char* variable : {"QUIVOX_SIM_EMITTER", "QUIVOX_SIM_TRACE"}) {
        SCOPED_TRACE(variable);
        const std::string what = std::string(variable) == "QUIVOX_SIM_TRACE" ? "trace" : "emitter";
        const std::string line =
            "quivox: cannot write the " + what + " file \"/dev/full\": No space left on device\n";
        ProgramOptions options = options_in(dir, "", {{variable, "/dev/full"}});
        options.args = {"-binary", "code.bin"};
        ProgramRun run = run_program(options);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, line);

        // From the menu, ended by a signal at the prompt after the playback.
        options = options_in(dir, "4\ncode.bin\n", {{variable, "/dev/full"}});
        options.signal = {SIGTERM, "Choice: ", 2};
        run = run_program(options);
        EXPECT_EQ(run.exit_status, 128 + SIGTERM);
        EXPECT_EQ(run.err, line);
    }
}

// A capture that waits for a receiver that never lights: Ctrl-C ends the wait
// at once, D1 goes low, and the signal ends the program, instead of after the
// wait's 6,000,000 reads.
TEST(Signals, ACaptureWaitGivesWayToAnEndingSignal) {
    TempDir dir;
    write_file(dir.file("dark.bin"), "");
    const std::string closing = "\nout 0x378 0x00\nunmask\n";
    const std::string full_wait = "in 0x379 0xff *6000001" + closing;
    // Dozens of captures in a row, nearly all of their time in the wait: the
    // signal, sent shortly after the first one begins, could still meet the
    // moment between two of them; then the run shows nothing, and is tried
    // again.
    std::string input;
    for (int i = 0; i < 60; ++i) input += "3\n";
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        std::remove(dir.file("trace.txt").c_str());
        ProgramOptions options = options_in(dir, input,
                                            {{"QUIVOX_SIM_RECEIVER_BITS", dir.file("dark.bin")},
                                             {"QUIVOX_SIM_TRACE", dir.file("trace.txt")}});
        options.signal = {SIGINT, "Waiting for code...\n", 1, 3};
        const ProgramRun run = run_program(options);
        ASSERT_TRUE(run.signal_sent);
        EXPECT_EQ(run.exit_status, 128 + SIGINT);
        EXPECT_LT(run.signal_to_end_ms, 500.0);
        const std::string trace = read_file(dir.file("trace.txt"));
        // The last span: D1 high, the wait for dark (one read), the wait for
        // light cut short, D1 low.
        const size_t span = trace.rfind("mask\nout 0x378 0x02\nin 0x379 0xff *");
        if (span == std::string::npos || trace.size() < full_wait.size() ||
            trace.compare(trace.size() - full_wait.size(), full_wait.size(), full_wait) == 0) {
            continue;
        }
        const std::string tail = trace.substr(span);
        ASSERT_GE(tail.size(), closing.size()) << tail;
        EXPECT_EQ(tail.substr(tail.size() - closing.size()), closing) << tail;
        const long reads = std::stol(tail.substr(tail.find('*') + 1));
        EXPECT_LT(reads, 6000001) << tail;
        shown = true;
    }
    EXPECT_TRUE(shown) << "no wait ended early in 3 runs";
}

// A signal that ends the program while a save is on the disk's way (in its
// fsync, here raised there) leaves the old file as it was and removes the new
// one beside it: no ".NAME.PID-N.tmp" stays. Both programs' saves: the
// recordings, the settings file and quivox-ir's output.
TEST(Signals, ASignalDuringASaveLeavesTheOldFileAndNoNewOne) {
    TempDir dir;
    write_file(dir.file("code.txt"), "CARRIER 38000\r\n1:560 uSec\r\n0:560 uSec\r\n1:560 uSec\r\n");
    const struct {
        const char* what;
        const char* input;
        std::vector<std::string> ir_args;  // quivox-ir instead of quivox
        const char* file;
    } cases[] = {
        {"binary recording", "3\nsaved\n7\n", {}, "saved"},
        {"text recording", "5\nsaved\n7\n", {}, "saved"},
        {"settings", "2\ny\n7\n", {}, "QUIVOX.INI"},
        {"quivox-ir convert", "", {"convert", "code.txt", "--to", "mode2", "-o", "saved"}, "saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.file(c.file), "the old file\n");
        std::vector<std::pair<std::string, std::string>> env = fake_kernel_environment();
        env.emplace_back("FAKE_FSYNC_SIGNAL", std::to_string(SIGTERM));
        const ProgramRun run =
            c.ir_args.empty() ? run_program(options_in(dir, c.input, env))
                              : run_quivox_ir(QUIVOX_IR_BINARY, dir.path(), c.ir_args, "", env);
        EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.err;
        EXPECT_EQ(read_file(dir.file(c.file)), "the old file\n");
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"code.txt", c.file}));
        std::remove(dir.file(c.file).c_str());
    }
}

}  // namespace
