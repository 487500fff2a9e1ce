// The platform as a user meets it through the quivox executable: a bad
// environment ends the program before anything else, the trace and the
// emitter file are complete at exit, and the README's loop of a playback back
// into a recording holds.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/control/menu_screen.h"
#include "tests/support/fake_kernel.h"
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
// remedy, then the flow's own message, which names the IR device; every flow
// that needs the device says so, and the menu goes on.
TEST(PlatformLirc, ADeviceThatCannotBeHadIsNamedThenTheFlowSaysItsOwn) {
    TempDir dir;
    write_file(dir.file("code.bin"), "\xA0\x01");
    write_file(dir.file("code.txt"), "CARRIER 38000\r\n1:560 uSec\r\n");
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
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    for (const auto& c : cases) {
        const std::vector<std::pair<std::string, std::string>> env = {
            {"QUIVOX_PLATFORM", "lirc"}, {"QUIVOX_LIRC_DEVICE", c.device}};
        const std::string message = "ERROR!  Unable to use the IR device " + c.device + "!\n\n";
        const ProgramRun play =
            run_with(dir, env, {"-binary", "code.bin", "-text", "code.txt"}, "");
        EXPECT_EQ(play.exit_status, 1) << play.err;
        EXPECT_EQ(play.err, c.line + message + c.line + message);

        // Items 1, 3, 4, 5 and 6: the measurement, both recordings, both
        // playbacks.
        const ProgramRun menu = run_with(dir, env, {}, "1\n3\n4\ncode.bin\n5\n6\ncode.txt\n7\n");
        EXPECT_EQ(menu.exit_status, 0) << menu.err;
        EXPECT_EQ(menu.err, c.line + c.line + c.line + c.line + c.line);
        EXPECT_EQ(count(menu.out, message), 5u) << menu.out;
        EXPECT_NE(menu.out.find("Computing CPU Speed...\n" + message), std::string::npos)
            << menu.out;
        EXPECT_EQ(menu.out.find("parallel port"), std::string::npos) << menu.out;
    }
}

// The lirc backend on DEVICE, a LIRC device the preloaded fake kernel gives
// (tests/support/fake_kernel.h): it never hears anything, takes as long to
// send as the signal lasts, and refuses writes as `write_rule` says.
std::vector<std::pair<std::string, std::string>> fake_lirc(const std::string& device,
                                                           const std::string& write_rule = "",
                                                           const std::string& log = "") {
    std::vector<std::pair<std::string, std::string>> env = fake_kernel_environment();
    env.insert(env.end(), {{"FAKE_LIRC_DEVICE", device},
                           {"FAKE_LIRC_WRITE", write_rule},
                           {"FAKE_LIRC_LOG", log},
                           {"QUIVOX_PLATFORM", "lirc"},
                           {"QUIVOX_LIRC_DEVICE", device}});
    return env;
}

const char* const FAKE_DEVICE = "/dev/lirc-fake";

// Ctrl-C while a recording waits for the device ends the program within half
// a second, as on the parallel port, and so it does during a long playback
// (4.8 s of flashes, at 20 us a sample).
TEST(PlatformLirc, CtrlCEndsARecordingsWaitAndALongPlaybackWithinHalfASecond) {
    TempDir dir;
    std::string flashes;
    for (int i = 0; i < 29999; ++i) flashes += '\xF0';
    write_file(dir.file("flashes.bin"), flashes);
    const struct {
        const char* what;
        const char* input;
        const char* shown;  // the signal comes 200 ms after it
    } cases[] = {
        {"recording", "5\n", "Waiting for code...\n"},
        {"playback", "4\nflashes.bin\n", "Playing code...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOptions options;
        options.cwd = dir.path();
        options.input = c.input;
        options.env = fake_lirc(FAKE_DEVICE);
        options.env.emplace_back("QUIVOX_SIM_ACCESS_NS", "20000");
        options.signal = {SIGINT, c.shown, 1, 200};
        const ProgramRun run = run_program(options);
        ASSERT_TRUE(run.signal_sent) << run.out << run.err;
        EXPECT_EQ(run.exit_status, 128 + SIGINT) << run.err;
        EXPECT_LT(run.signal_to_end_ms, 500.0);
        const std::string shown = c.shown;
        ASSERT_GE(run.out.size(), shown.size());
        EXPECT_EQ(run.out.substr(run.out.size() - shown.size()), shown);
    }
}

// A playback whose write the device refuses is the flow's failure: the
// backend's line, the flow's message, no "Completed.", and from the command
// line status 1. A write refused for now (EAGAIN, 11) is tried again first,
// for up to half a second.
TEST(PlatformLirc, AWriteTheDeviceRefusesIsThePlaybacksFailure) {
    TempDir dir;
    write_file(dir.file("code.txt"), "CARRIER 38000\r\n1:560 uSec\r\n0:560 uSec\r\n1:560 uSec\r\n");
    const std::string flow_message =
        std::string("ERROR!  Unable to use the IR device ") + FAKE_DEVICE + "!\n\n";
    const struct {
        const char* what;
        const char* rule;
        const char* why;  // nullptr: sent
        size_t least_refused;
        size_t most_refused;
    } cases[] = {
        {"failed", "5", "Input/output error", 1, 1},
        {"busy a moment", "11:3", nullptr, 3, 3},
        // Every 10 ms for half a second of real time: fewer tries on a
        // loaded machine.
        {"busy", "11", "Resource temporarily unavailable", 10, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = dir.file("log");
        std::remove(log.c_str());
        const std::string line = c.why == nullptr ? ""
                                                  : std::string("quivox: cannot send on ") +
                                                        FAKE_DEVICE + ": " + c.why + "\n";
        const ProgramRun option =
            run_with(dir, fake_lirc(FAKE_DEVICE, c.rule, log), {"-text", "code.txt"}, "");
        EXPECT_EQ(option.exit_status, c.why == nullptr ? 0 : 1);
        EXPECT_EQ(option.err, c.why == nullptr ? "" : line + flow_message);
        const std::string sent_log = read_file(log);
        size_t refused = 0;
        for (size_t at = sent_log.find("refused"); at != std::string::npos;
             at = sent_log.find("refused", at + 1)) {
            ++refused;
        }
        EXPECT_GE(refused, c.least_refused) << sent_log;
        EXPECT_LE(refused, c.most_refused) << sent_log;
        EXPECT_EQ(sent_log.find("sent 3\n") != std::string::npos, c.why == nullptr) << sent_log;

        const ProgramRun menu =
            run_with(dir, fake_lirc(FAKE_DEVICE, c.rule), {}, "6\ncode.txt\n7\n");
        EXPECT_EQ(menu.exit_status, 0);
        EXPECT_EQ(menu.err, line);
        EXPECT_NE(menu.out.find("Playing waveform...\n" +
                                (c.why == nullptr ? std::string("Completed.\n\n") : flow_message) +
                                "Menu"),
                  std::string::npos)
            << menu.out;
        if (c.why != nullptr) {
            EXPECT_EQ(menu.out.find("Completed."), std::string::npos);
        }
    }
}

// The remedy fits what the name leads to, whatever error its open gives: a
// directory, a socket, /dev/tty without a controlling terminal and a plain
// file that cannot be read are no LIRC devices (not a driver to load or a
// group to join).
TEST(PlatformLirc, TheRemedyFitsWhatTheDeviceNameLeadsTo) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    write_file(dir.file("code.txt"), "CARRIER 38000\r\n1:560 uSec\r\n");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    write_file(dir.file("plain"), "");
    ASSERT_EQ(chmod(dir.file("plain").c_str(), 0), 0);
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.file("socket");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A plain file that cannot be read: as a user other than root, for whom
    // every file can be.
    const char* const unprivileged =
        "if [ \"$(id -u)\" = 0 ]; then set -- setpriv --reuid=65534 --regid=65534 "
        "--clear-groups \"$0\"; else set -- \"$0\"; fi; ";
    ProgramOptions probe;
    probe.cwd = dir.path();
    const bool can_drop =
        run_shell(std::string(unprivileged) + "exec \"$@\" --version", {}, probe).exit_status == 0;
    const struct {
        const char* what;
        std::string device;
        const char* why;
        bool new_session;
        bool as_other_user;
    } cases[] = {
        {"a directory", dir.file("folder"), "Is a directory", false, false},
        {"a socket", socket_path, "No such device or address", false, false},
        {"/dev/tty, no terminal of the program's", "/dev/tty", "No such device or address", true,
         false},
        {"a plain file that cannot be read", dir.file("plain"), "Permission denied", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_other_user && !can_drop) {
            ADD_FAILURE() << "no user other than root can run " << QUIVOX_BINARY;
            continue;
        }
        ProgramOptions options;
        options.cwd = dir.path();
        options.env = {{"QUIVOX_PLATFORM", "lirc"}, {"QUIVOX_LIRC_DEVICE", c.device}};
        options.new_session = c.new_session;
        const ProgramRun run =
            c.as_other_user
                ? run_shell(std::string(unprivileged) + "exec \"$@\" -text code.txt", {}, options)
                : (options.args = {"-text", "code.txt"}, run_program(options));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "quivox: cannot use " + c.device + ": " + c.why +
                               "; it is not a LIRC device: set QUIVOX_LIRC_DEVICE to one, such as "
                               "/dev/lirc0\nERROR!  Unable to use the IR device " +
                               c.device + "!\n\n");
    }
    close(socket_fd);
}

// A terminal named as the device never becomes the program's controlling
// terminal, though the program leads its own session and has none.
TEST(PlatformLirc, ATerminalNamedAsTheDeviceNeverBecomesTheProgramsOwn) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    TempDir dir;
    ProgramOptions options;
    options.cwd = dir.path();
    options.env = {{"QUIVOX_PLATFORM", "lirc"}, {"QUIVOX_LIRC_DEVICE", terminal}};
    options.new_session = true;
    // Item 1 opens the device; at the menu after it, the terminal's session
    // is looked at.
    options.input = "1\n";
    pid_t session = 0;
    int error = 0;
    options.signal = {SIGTERM, "Choice: ", 2, 0};
    options.before_signal = [&] {
        session = tcgetsid(master);
        error = errno;
    };
    const ProgramRun run = run_program(options);
    close(master);
    ASSERT_TRUE(run.signal_sent) << run.out << run.err;
    EXPECT_EQ(run.err.rfind("quivox: cannot use " + terminal +
                                ": Inappropriate ioctl for device; "
                                "it is not a LIRC device",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(session, -1) << "the terminal became the controlling terminal of session " << session;
    EXPECT_EQ(error, ENOTTY);
}

}  // namespace
