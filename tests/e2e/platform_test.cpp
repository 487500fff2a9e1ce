// The platform as a user meets it through the quivox executable: a bad
// environment ends the program before anything else, the trace and the
// emitter file are complete at exit, and the README's loop of a playback back
// into a recording holds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/control/menu_screen.h"
#include "tests/support/program_runner.h"
#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramRun run_with(const TempDir& dir, std::vector<std::pair<std::string, std::string>> env,
                    std::vector<std::string> args = {}, std::string input = "7\n") {
    ProgramOptions options;
    options.cwd = dir.path();
    options.env = std::move(env);
    options.args = std::move(args);
    options.input = std::move(input);
    options.timeout_ms = 20000;
    return run_program(options);
}

// One line on standard error, naming the variable and `names`, and status 1.
void expect_refused(const ProgramRun& run, const std::string& variable, const std::string& names) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("quivox: " + variable + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(names), std::string::npos) << run.err;
}

TEST(PlatformEnvironment, BadValueEndsTheProgramWithOneLineAndStatusOne) {
    TempDir dir;
    const std::string missing = dir.file("missing");
    write_file(dir.file("not-a-sample.txt"), "hello\r\n");
    const struct {
        const char* variable;
        std::string value;
        std::string names;  // what the line must name besides the variable
    } cases[] = {
        {"QUIVOX_PLATFORM", "dos",
         "\"dos\" is not a platform; accepted: sim (also when unset or empty), ppdev and lirc"},
        {"QUIVOX_SIM_ACCESS_NS", "-3", "\"-3\""},
        {"QUIVOX_SIM_ACCESS_NS", "0", "positive"},
        {"QUIVOX_SIM_ACCESS_NS", "fast", "\"fast\""},
        {"QUIVOX_SIM_LEADIN_US", "5ms", "\"5ms\""},
        {"QUIVOX_LIRC_CARRIER", "38k", "whole number of hertz"},
        {"QUIVOX_SIM_RECEIVER_BITS", missing, "No such file or directory"},
        {"QUIVOX_SIM_REMOTE", missing, "No such file or directory"},
        {"QUIVOX_SIM_REMOTE", dir.file("not-a-sample.txt"), "no usable signal"},
        {"QUIVOX_SIM_EMITTER", missing + "/out.bin", "No such file or directory"},
        {"QUIVOX_SIM_TRACE", dir.path(), "Is a directory"},
    };
    for (const auto& c : cases) {
        // An unknown first argument would print the usage text and exit 255:
        // the environment is read before it.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"-unknown"}}) {
            const ProgramRun run = run_with(dir, {{c.variable, c.value}}, args);
            const std::string label = std::string(c.variable) + "=" + c.value;
            EXPECT_EQ(run.exit_status, 1) << label;
            EXPECT_EQ(run.out, "") << label;
            EXPECT_EQ(run.err.rfind("quivox: ", 0), 0u) << label << ": " << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << label << ": " << run.err;
            EXPECT_NE(run.err.find(c.variable), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        }
    }
}

// A playback from the command line: the whole trace, every run counted, and
// the emitter file holding exactly the bytes played.
TEST(PlatformFiles, CommandLinePlaybackLeavesACompleteTraceAndEmitterFile) {
    TempDir dir;
    write_file(dir.file("code.bin"), "\xA0\x01");
    write_file(dir.file("emitter.bin"), "old");
    const ProgramRun run = run_with(dir,
                                    {{"QUIVOX_SIM_TRACE", dir.file("trace.txt")},
                                     {"QUIVOX_SIM_EMITTER", dir.file("emitter.bin")}},
                                    {"-binary", "code.bin"}, "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("emitter.bin")), "old\xA0\x01");
    const std::string expected =
        "mask\n"
        "out 0x378 0x01\n"
        "out 0x378 0x00\n"
        "out 0x378 0x01\n"
        "out 0x378 0x00 *12\n"  // five samples of 0xA0, seven of 0x01
        "out 0x378 0x01\n"
        "unmask\n"
        "out 0x378 0x00\n";
    const std::string trace = read_file(dir.file("trace.txt"));
    EXPECT_EQ(trace, expected) << first_difference(expected, trace);
}

// Record the built-in remote twice (the same bytes: virtual time), play the
// file to the emitter, hand the emitter file back as receiver bits behind one
// 0x01 and record again.
TEST(PlatformFiles, PlaybackLoopsBackIntoARecording) {
    TempDir dir;
    for (const char* name : {"first.bin", "second.bin"}) {
        const ProgramRun run = run_with(dir, {}, {}, std::string("3\n") + name + "\n7\n");
        ASSERT_EQ(run.exit_status, 0) << run.err;
    }
    const std::string recorded = read_file(dir.file("first.bin"));
    ASSERT_GT(recorded.size(), 4000u);
    EXPECT_EQ(read_file(dir.file("second.bin")), recorded);

    ProgramRun run =
        run_with(dir, {{"QUIVOX_SIM_EMITTER", dir.file("out.bin")}}, {"-binary", "first.bin"}, "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string emitted = read_file(dir.file("out.bin"));
    ASSERT_EQ(emitted, recorded) << first_difference(recorded, emitted);

    write_file(dir.file("loop.bin"), "\x01" + emitted);
    run =
        run_with(dir, {{"QUIVOX_SIM_RECEIVER_BITS", dir.file("loop.bin")}}, {}, "3\nback.bin\n7\n");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // A recording keeps the bytes before its last non-zero one: the capture
    // came back byte for byte, and the file is the played one up to there.
    size_t last = recorded.size() - 1;
    while (last > 0 && recorded[last] == 0) --last;
    const std::string expected = recorded.substr(0, last);
    const std::string back = read_file(dir.file("back.bin"));
    EXPECT_EQ(back, expected) << first_difference(expected, back);
}

// The simulated PC's own files follow the program's file rules: a device
// without end is refused at start-up, naming the variable; a FIFO that
// nothing writes is an empty file at once, and one that nothing reads is
// refused rather than waited for.
TEST(PlatformFiles, TheSimulatedPcsFilesNeverHoldTheStart) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const std::string device = "is a device, not a file or a pipe";
    const struct {
        const char* variable;
        const char* value;
        std::string names;  // empty: the program starts
    } cases[] = {
        {"QUIVOX_SIM_RECEIVER_BITS", "/dev/zero", device},
        {"QUIVOX_SIM_RECEIVER_BITS", "/dev/urandom", device},
        {"QUIVOX_SIM_REMOTE", "/dev/zero", device},
        {"QUIVOX_SIM_RECEIVER_BITS", "fifo", ""},
        {"QUIVOX_SIM_REMOTE", "fifo", "holds no usable signal"},
        {"QUIVOX_SIM_EMITTER", "fifo", "No such device or address"},
        {"QUIVOX_SIM_TRACE", "fifo", "No such device or address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ProgramOptions options;
        options.cwd = dir.path();
        options.env = {{c.variable, c.value}};
        options.input = "7\n";
        options.timeout_ms = 10000;
        const ProgramRun run = run_program(options);
        if (c.names.empty()) {
            EXPECT_EQ(run.exit_status, 0) << run.err;
            EXPECT_EQ(run.out, menu_screen(25584, "LPT1"));
        } else {
            expect_refused(run, c.variable, c.names);
        }
    }
}

// A pipe that never ends: the receiver takes from it only as much as a
// capture can read, and records it; the remote's text is refused once it is
// longer than any signal's.
TEST(PlatformFiles, AnEndlessPipeIsReadOnlyAsFarAsACaptureUsesIt) {
    TempDir dir;
    write_file(dir.file("answers"), "3\nrecorded.bin\n7\n");
    ProgramOptions options;
    options.cwd = dir.path();
    options.env = {{"QUIVOX_SIM_RECEIVER_BITS", "/dev/fd/3"}};
    options.timeout_ms = 10000;
    const ProgramRun record = run_shell("yes 2>/dev/null | \"$0\" 3<&0 < answers", {}, options);
    ASSERT_FALSE(record.timed_out);
    ASSERT_EQ(record.exit_status, 0) << record.err;
    // "y\n" again and again: the first bit (0) ends the wait for dark, the
    // second (1) the wait for light, and the window starts at the third.
    const std::string pattern = "y\n";
    const auto bit = [&](size_t k) {
        return (static_cast<unsigned char>(pattern[(k / 8) % 2]) >> (7 - k % 8)) & 1u;
    };
    std::string expected;
    for (size_t index = 0; index < 29999; ++index) {
        unsigned byte = 0;
        for (size_t k = 0; k < 8; ++k) byte = (byte << 1) | bit(2 + index * 8 + k);
        expected += static_cast<char>(byte);
    }
    const std::string recorded = read_file(dir.file("recorded.bin"));
    EXPECT_EQ(recorded, expected) << first_difference(expected, recorded);

    options.env = {{"QUIVOX_SIM_REMOTE", "/dev/fd/3"}};
    const ProgramRun remote = run_shell("yes 2>/dev/null | \"$0\" 3<&0 < /dev/null", {}, options);
    expect_refused(remote, "QUIVOX_SIM_REMOTE", "is longer than 16777216 bytes");
}

// A LIRC device that cannot be had: one line naming it, the reason and the
// remedy, then the flow's own message; the menu goes on.
TEST(PlatformLirc, ADeviceThatCannotBeHadIsNamedThenTheFlowSaysItsOwn) {
    TempDir dir;
    write_file(dir.file("code.bin"), "\xA0\x01");
    const std::string missing = dir.file("lirc9");
    const struct {
        std::string device;
        std::string line;
    } cases[] = {
        {missing, "quivox: cannot use " + missing +
                      ": No such file or directory; load the IR device's driver (to try without "
                      "hardware: sudo modprobe rc-loopback), or name another device with "
                      "QUIVOX_LIRC_DEVICE\n"},
        {"/dev/null",
         "quivox: cannot use /dev/null: Inappropriate ioctl for device; it is not a LIRC device: "
         "set QUIVOX_LIRC_DEVICE to one, such as /dev/lirc0\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun play =
            run_with(dir, {{"QUIVOX_PLATFORM", "lirc"}, {"QUIVOX_LIRC_DEVICE", c.device}},
                     {"-binary", "code.bin"}, "");
        EXPECT_EQ(play.exit_status, 1) << play.err;
        EXPECT_EQ(play.err, c.line + "ERROR!  Unable to use the parallel port!\n\n");

        const ProgramRun record = run_with(
            dir, {{"QUIVOX_PLATFORM", "lirc"}, {"QUIVOX_LIRC_DEVICE", c.device}}, {}, "3\n7\n");
        EXPECT_EQ(record.exit_status, 0) << record.err;
        EXPECT_EQ(record.err, c.line);
        EXPECT_NE(record.out.find("ERROR!  Unable to use the parallel port!"), std::string::npos)
            << record.out;
    }
}

}  // namespace
