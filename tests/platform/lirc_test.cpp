// The lirc backend over a fake kernel: the device's features and errors, a
// received signal played on the virtual clock as the simulated remote plays
// one, the real-time wait and its end, and transmissions sent as pulses and
// spaces.

#include "platform/lirc.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lirc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend_table.h"
#include "platform/platform.h"
#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/support/temp_dir.h"

namespace {

// rc-loopback's features: send pulse, send carrier and duty cycle,
// transmitter mask, receive MODE2, carrier range, resolution, timeout,
// measure carrier, wideband.
constexpr uint32_t LOOPBACK_FEATURES = 0xb7040702;

// A LIRC device. What it receives arrives in batches, each `delay_us` of
// real time after the backend begins to wait for it; the fake clock moves
// only when the backend waits.
struct FakeLirc {
    int open_error = 0;
    int features_error = 0;
    uint32_t features = LOOPBACK_FEATURES;
    int rec_mode_error = 0;
    int write_error = 0;
    int write_failures = -1;  // writes that fail with write_error; -1: every one
    int read_error = 0;
    // Going away: LIRC_GET_FEATURES fails with ENODEV after this many more
    // calls succeed; -1: never.
    int looks_until_gone = -1;
    // The receive timeout and its limits, as rc-loopback has them.
    uint32_t rec_timeout_us = 125000;
    uint32_t min_timeout_us = 1;
    uint32_t max_timeout_us = 16777215;
    bool timeouts_on_stderr = false;        // for a signal's clean-up, in a death test
    DeviceKind kind = DeviceKind::unknown;  // what stands at the path

    struct Batch {
        int64_t delay_us;
        std::vector<uint32_t> values;
    };
    std::deque<std::vector<uint32_t>> readable;  // there before anyone waits
    std::deque<Batch> arrivals;

    // A signal raised (a Ctrl-C) once the clock reaches raise_at_us; -1: none.
    int64_t raise_at_us = -1;
    int raise_signal = 0;

    int64_t now_us = 1000000;
    std::vector<std::vector<uint32_t>> writes;
    std::vector<std::string> log;
    int open_fds = 0;

    __attribute__((format(printf, 2, 3))) void note(const char* format, ...) {
        char text[96];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        log.emplace_back(text);
    }
};

FakeLirc* fake = nullptr;

int fail_with(int error) {
    errno = error;
    return -1;
}

int fake_open(const char* path, int flags) {
    if (fake->open_error != 0) return fail_with(fake->open_error);
    fake->note("open %s%s", path, (flags & O_NONBLOCK) != 0 ? " nonblocking" : "");
    ++fake->open_fds;
    return 7;
}

int fake_close(int fd) {
    fake->note("close %d", fd);
    --fake->open_fds;
    return 0;
}

int fake_ioctl(int, unsigned long request, void* arg) {
    uint32_t* value = static_cast<uint32_t*>(arg);
    switch (request) {
        case LIRC_GET_FEATURES:
            if (fake->features_error != 0) return fail_with(fake->features_error);
            if (fake->looks_until_gone == 0) return fail_with(ENODEV);
            if (fake->looks_until_gone > 0) --fake->looks_until_gone;
            *value = fake->features;
            return 0;
        case LIRC_SET_REC_MODE:
            fake->note("LIRC_SET_REC_MODE %u", *value);
            return fake->rec_mode_error != 0 ? fail_with(fake->rec_mode_error) : 0;
        case LIRC_SET_SEND_MODE: fake->note("LIRC_SET_SEND_MODE %u", *value); return 0;
        case LIRC_GET_REC_TIMEOUT: *value = fake->rec_timeout_us; return 0;
        case LIRC_GET_MIN_TIMEOUT: *value = fake->min_timeout_us; return 0;
        case LIRC_GET_MAX_TIMEOUT: *value = fake->max_timeout_us; return 0;
        case LIRC_SET_REC_TIMEOUT:
            fake->note("LIRC_SET_REC_TIMEOUT %u", *value);
            if (fake->timeouts_on_stderr) {
                const std::string& line = fake->log.back();
                if (write(2, line.data(), line.size()) < 0 || write(2, "\n", 1) < 0) return -1;
            }
            fake->rec_timeout_us = *value;
            return 0;
        case LIRC_SET_MEASURE_CARRIER_MODE:
            fake->note("LIRC_SET_MEASURE_CARRIER_MODE %u", *value);
            return 0;
        case LIRC_SET_SEND_CARRIER: fake->note("LIRC_SET_SEND_CARRIER %u", *value); return 0;
        case LIRC_SET_SEND_DUTY_CYCLE: fake->note("LIRC_SET_SEND_DUTY_CYCLE %u", *value); return 0;
        default: fake->note("ioctl 0x%lx", request); return fail_with(ENOTTY);
    }
}

ssize_t fake_read(int, void* buffer, size_t size) {
    if (fake->readable.empty()) return fail_with(EAGAIN);
    if (fake->read_error != 0) return fail_with(fake->read_error);
    std::vector<uint32_t> batch = fake->readable.front();
    fake->readable.pop_front();
    const size_t fits = size / sizeof(uint32_t);
    if (batch.size() > fits) {
        fake->readable.push_front(std::vector<uint32_t>(batch.begin() + fits, batch.end()));
        batch.resize(fits);
    }
    std::memcpy(buffer, batch.data(), batch.size() * sizeof(uint32_t));
    return static_cast<ssize_t>(batch.size() * sizeof(uint32_t));
}

// The clock has moved: a signal due now is raised.
void raise_when_due() {
    if (fake->raise_at_us >= 0 && fake->now_us >= fake->raise_at_us) {
        fake->raise_at_us = -1;
        raise(fake->raise_signal);
    }
}

ssize_t fake_write(int, const void* buffer, size_t size) {
    if (fake->write_error != 0 && fake->write_failures != 0) {
        if (fake->write_failures > 0) --fake->write_failures;
        fake->note("write refused");
        return fail_with(fake->write_error);
    }
    const uint32_t* values = static_cast<const uint32_t*>(buffer);
    fake->writes.emplace_back(values, values + size / sizeof(uint32_t));
    fake->note("write %zu", size / sizeof(uint32_t));
    // The kernel returns once the durations have been sent.
    for (const uint32_t us : fake->writes.back()) fake->now_us += us;
    raise_when_due();
    return static_cast<ssize_t>(size);
}

int fake_wait_readable(int, int timeout_ms) {
    if (!fake->readable.empty()) return 1;
    if (!fake->arrivals.empty() && fake->arrivals.front().delay_us <= int64_t{timeout_ms} * 1000) {
        fake->now_us += fake->arrivals.front().delay_us;
        fake->readable.push_back(fake->arrivals.front().values);
        fake->arrivals.pop_front();
        raise_when_due();
        return 1;
    }
    if (!fake->arrivals.empty()) fake->arrivals.front().delay_us -= int64_t{timeout_ms} * 1000;
    fake->now_us += int64_t{timeout_ms} * 1000;
    raise_when_due();
    return 0;
}

int64_t fake_now_us() { return fake->now_us; }

void fake_pause_us(uint32_t us) {
    fake->note("pause %u", us);
    fake->now_us += us;
    raise_when_due();
}

DeviceKind fake_kind_of(const char*) { return fake->kind; }

const LircSystem fake_system = {
    fake_open,          fake_close,  fake_ioctl,    fake_read,    fake_write,
    fake_wait_readable, fake_now_us, fake_pause_us, fake_kind_of,
};

const char* const DEVICE = "/dev/fake-lirc";

uint32_t pulse(uint32_t us) { return LIRC_PULSE(us); }
uint32_t space(uint32_t us) { return LIRC_SPACE(us); }

// MODE2 values of a signal: pulse, space, pulse, ... .
std::vector<uint32_t> mode2_of(const std::vector<uint32_t>& durations) {
    std::vector<uint32_t> values;
    for (size_t i = 0; i < durations.size(); ++i) {
        values.push_back(i % 2 == 0 ? pulse(durations[i]) : space(durations[i]));
    }
    return values;
}

// An NEC-like frame, short enough for a test.
const std::vector<uint32_t> FRAME = {9000, 4500, 560, 560, 560, 1690, 560, 1690, 560};

class LircTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ops_ = platform_ops();
        fake = &fake_;
        config_.device = DEVICE;
        config_.carrier_hz = 36000;
    }
    void TearDown() override {
        stop_lirc();
        stop_simulated_pc();
        fake = nullptr;
        install_platform_ops(saved_ops_);
        lpt_port = 1;
    }

    void start(const SimulatedPcConfig& simulated = SimulatedPcConfig{}) {
        ASSERT_TRUE(start_lirc_with(config_, simulated, fake_system));
    }

    // The whole sample buffer of a capture on the simulated PC whose remote
    // plays `durations` at `carrier_hz`: what the lirc backend must give for
    // the same signal from its device.
    static std::vector<uint8_t> simulated_capture(const std::vector<uint32_t>& durations,
                                                  uint32_t carrier_hz) {
        SimulatedPcConfig config;
        config.remote.carrier_hz = carrier_hz;
        config.remote.durations_us.assign(durations.begin(), durations.end());
        EXPECT_TRUE(start_simulated_pc(config));
        uint16_t length = 0;
        EXPECT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
        stop_simulated_pc();
        return std::vector<uint8_t>(sample_buffer, sample_buffer + SAMPLE_BUFFER_SIZE);
    }

    static std::vector<uint8_t> captured() {
        return std::vector<uint8_t>(sample_buffer, sample_buffer + SAMPLE_BUFFER_SIZE);
    }

    std::string log() const {
        std::string text;
        for (const std::string& line : fake_.log) text += line + "\n";
        return text;
    }

    FakeLirc fake_;
    LircConfig config_;
    PlatformOps saved_ops_{};
};

// A received signal is answered on the virtual clock exactly as the simulated
// remote answers the same signal: the carrier the device measured where it
// measures one, else the configured one, said once on the console.
TEST_F(LircTest, AReceivedSignalIsCapturedAsTheSimulatedRemoteWouldBe) {
    struct Case {
        const char* name;
        uint32_t features;
        std::vector<uint32_t> values;  // after the signal's durations
        uint32_t carrier_hz;
        const char* note;
        std::vector<uint32_t> before = {};  // before its first pulse
        std::vector<uint32_t> later = {};   // 2 ms after the values
    };
    const Case cases[] = {
        // As rc-loopback reports it: the carrier, then its idle space of
        // 28375 us marked as a carrier report too.
        {"measured",
         LOOPBACK_FEATURES,
         {LIRC_FREQUENCY(40000), LIRC_FREQUENCY(28375), LIRC_TIMEOUT(125000)},
         40000,
         "quivox: note: /dev/fake-lirc measures the carrier: 40000 Hz\n"},
        {"not measured",
         LIRC_CAN_REC_MODE2 | LIRC_CAN_SEND_PULSE,
         {LIRC_TIMEOUT(125000)},
         36000,
         "quivox: note: /dev/fake-lirc does not measure the carrier; assuming 36000 Hz "
         "(QUIVOX_LIRC_CARRIER)\n"},
        {"measuring, but no report",
         LOOPBACK_FEATURES,
         {LIRC_TIMEOUT(125000)},
         36000,
         "quivox: note: /dev/fake-lirc sent no carrier report for the signal; assuming 36000 Hz "
         "(QUIVOX_LIRC_CARRIER)\n"},
        // mceusb hands an earlier signal's report on with this one's start.
        {"an earlier signal's report",
         LOOPBACK_FEATURES,
         {LIRC_TIMEOUT(125000)},
         36000,
         "assuming 36000 Hz",
         {LIRC_FREQUENCY(56000)}},
        // mceusb's report follows the device's timeout, at once or a moment
        // later; one after the next signal's first value is not this one's.
        {"reported after the timeout",
         LOOPBACK_FEATURES,
         {LIRC_TIMEOUT(100000), LIRC_FREQUENCY(38768)},
         38768,
         "measures the carrier: 38768 Hz"},
        {"reported a moment after the timeout",
         LOOPBACK_FEATURES,
         {LIRC_TIMEOUT(100000)},
         38768,
         "measures the carrier: 38768 Hz",
         {},
         {LIRC_FREQUENCY(38768)}},
        {"the next signal's report",
         LOOPBACK_FEATURES,
         {LIRC_TIMEOUT(100000), space(30000), pulse(9000), LIRC_FREQUENCY(56000)},
         36000,
         "assuming 36000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> expected = simulated_capture(FRAME, c.carrier_hz);
        fake_ = FakeLirc();
        fake_.features = c.features;
        start();
        // An idle space comes first on a loopback device.
        std::vector<uint32_t> values = c.before;
        values.push_back(space(470847));
        const std::vector<uint32_t> frame = mode2_of(FRAME);
        values.insert(values.end(), frame.begin(), frame.end());
        values.insert(values.end(), c.values.begin(), c.values.end());
        for (int capture = 0; capture < 2; ++capture) {
            fake_.arrivals.push_back({300000, values});
            if (!c.later.empty()) fake_.arrivals.push_back({2000, c.later});
            testing::internal::CaptureStderr();
            uint16_t length = 0;
            ASSERT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
            const std::string err = testing::internal::GetCapturedStderr();
            const std::vector<uint8_t> got = captured();
            EXPECT_EQ(got, expected) << first_difference(
                std::string(expected.begin(), expected.end()), std::string(got.begin(), got.end()));
            if (capture == 0) {
                EXPECT_NE(err.find(c.note), std::string::npos) << err;
                EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
            } else {
                EXPECT_EQ(err, "") << "said once";
            }
        }
        const bool measures = (c.features & LIRC_CAN_MEASURE_CARRIER) != 0;
        EXPECT_EQ(log(), std::string("open /dev/fake-lirc nonblocking\nLIRC_SET_REC_MODE 4\n") +
                             (measures ? "LIRC_SET_MEASURE_CARRIER_MODE 1\n" : ""))
            << "set up once per run";
        stop_lirc();
        EXPECT_EQ(fake_.open_fds, 0);
    }
}

// A receive timeout shorter than the space that ends a signal is raised to
// it for the run where the device allows, and put back at the end.
TEST_F(LircTest, AShortReceiveTimeoutIsRaisedAndPutBack) {
    struct Case {
        const char* name;
        uint32_t features;
        uint32_t timeout_us;
        uint32_t max_timeout_us;
        const char* settings;  // what the run set, between the claim's and close
    };
    const Case cases[] = {
        // mceusb's, with the decoders of the MCE remote on.
        {"short", LOOPBACK_FEATURES, 12700, 1250000,
         "LIRC_SET_REC_TIMEOUT 100000\nLIRC_SET_REC_TIMEOUT 12700\n"},
        {"long enough", LOOPBACK_FEATURES, 100000, 1250000, ""},
        {"the device's most is shorter", LOOPBACK_FEATURES, 12700, 99999, ""},
        {"cannot be set", LOOPBACK_FEATURES & ~LIRC_CAN_SET_REC_TIMEOUT, 12700, 1250000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = FakeLirc();
        fake_.features = c.features;
        fake_.rec_timeout_us = c.timeout_us;
        fake_.max_timeout_us = c.max_timeout_us;
        start();
        ASSERT_TRUE(port_claim(LPT1_DATA, PortUse::receive));
        ASSERT_TRUE(port_claim(LPT1_DATA, PortUse::receive));
        stop_lirc();
        EXPECT_EQ(log(), std::string("open /dev/fake-lirc nonblocking\nLIRC_SET_REC_MODE 4\n"
                                     "LIRC_SET_MEASURE_CARRIER_MODE 1\n") +
                             c.settings + "close 7\n");
        EXPECT_EQ(fake_.rec_timeout_us, c.timeout_us);
    }
}

// What ends a received signal, and what is not part of it: whatever the
// device held before the capture started, spaces before the first pulse, a
// space of 100 ms or more and all after it, the timeout, an overflow, or
// silence from a device that reports no timeout.
TEST_F(LircTest, ASignalRunsFromItsFirstPulseToItsEnd) {
    const std::vector<uint32_t> frame = mode2_of(FRAME);
    struct Case {
        const char* name;
        std::vector<uint32_t> tail;  // after the frame
        std::vector<uint32_t> expected;
    };
    std::vector<uint32_t> longer = FRAME;
    longer.insert(longer.end(), {99999, 600});
    std::vector<uint32_t> merged = FRAME;
    merged.back() += 40;
    const Case cases[] = {
        {"timeout", {LIRC_TIMEOUT(125000), pulse(700)}, FRAME},
        {"space of 100 ms", {space(100000), pulse(700), space(500), pulse(700)}, FRAME},
        {"a space just short of 100 ms", {space(99999), pulse(600), LIRC_TIMEOUT(1)}, longer},
        {"overflow", {LIRC_OVERFLOW(0), pulse(700)}, FRAME},
        {"silence", {}, FRAME},
        {"two pulses in a row are one", {pulse(40), LIRC_TIMEOUT(5)}, merged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> expected = simulated_capture(c.expected, 36000);
        fake_ = FakeLirc();
        fake_.features = LIRC_CAN_REC_MODE2;
        start();
        // Left over from before the capture: never seen.
        fake_.readable.push_back({pulse(3000), space(3000), pulse(3000)});
        std::vector<uint32_t> values = {space(20000), LIRC_TIMEOUT(20000)};
        values.insert(values.end(), frame.begin(), frame.end());
        fake_.arrivals.push_back({5000, values});
        if (!c.tail.empty()) fake_.arrivals.push_back({1000, c.tail});
        testing::internal::CaptureStderr();
        uint16_t length = 0;
        ASSERT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
        testing::internal::GetCapturedStderr();
        const std::vector<uint8_t> got = captured();
        EXPECT_EQ(got, expected) << first_difference(std::string(expected.begin(), expected.end()),
                                                     std::string(got.begin(), got.end()));
    }
}

// No signal within the wait: 10 s of real time, then the capture's own
// no-signal path, the port at rest; a signal late in the wait still counts.
TEST_F(LircTest, NoSignalWithinTenSecondsGivesNoSignal) {
    start();
    const int64_t before = fake_.now_us;
    uint16_t length = 0;
    EXPECT_EQ(capture_samples(sample_buffer, length), CaptureResult::no_signal);
    const int64_t waited = fake_.now_us - before;
    EXPECT_GE(waited, 10000000);
    EXPECT_LT(waited, 10001000);

    fake_.arrivals.push_back({9990000, mode2_of(FRAME)});
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
    testing::internal::GetCapturedStderr();
}

// The device must be there, be a LIRC device, be ours to open, and do what
// the flow needs: else one line naming the device, the reason and the
// remedy, and the flow's own message; nothing is left open.
TEST_F(LircTest, DeviceErrorsAreReportedInOneLineAndTheFlowSaysItsOwn) {
    struct Case {
        const char* name;
        int open_error;
        int features_error;
        uint32_t features;
        bool capture;  // else a transmission
        const char* reason;
        const char* remedy;
        DeviceKind kind = DeviceKind::unknown;
    };
    const char* const driver = "load the IR device's driver";
    const char* const not_lirc = "; it is not a LIRC device: set QUIVOX_LIRC_DEVICE to one";
    const Case cases[] = {
        {"missing", ENOENT, 0, LOOPBACK_FEATURES, true, "No such file or directory", driver},
        {"no driver", ENODEV, 0, LOOPBACK_FEATURES, false, "No such device", "QUIVOX_LIRC_DEVICE"},
        {"not permitted", EACCES, 0, LOOPBACK_FEATURES, true, "Permission denied", "usually video"},
        {"not a LIRC device", 0, ENOTTY, 0, false, "Inappropriate ioctl for device",
         "not a LIRC device"},
        {"cannot receive", 0, 0, LIRC_CAN_SEND_PULSE, true, "cannot receive", "QUIVOX_LIRC_DEVICE"},
        {"cannot send", 0, 0, LIRC_CAN_REC_MODE2, false, "cannot send", "QUIVOX_LIRC_DEVICE"},
        // What stands at the path decides the remedy before the error does.
        {"a plain file that cannot be read", EACCES, 0, LOOPBACK_FEATURES, true,
         "Permission denied", not_lirc, DeviceKind::not_a_device},
        {"a terminal not the program's own (/dev/tty)", ENXIO, 0, LOOPBACK_FEATURES, true,
         "No such device or address", not_lirc, DeviceKind::other_driver},
        {"a node whose driver is not loaded", ENXIO, 0, LOOPBACK_FEATURES, false,
         "No such device or address", driver, DeviceKind::no_driver},
        {"missing, said so", ENOENT, 0, LOOPBACK_FEATURES, false, "No such file or directory",
         driver, DeviceKind::missing},
        {"a LIRC device that is not ours", EACCES, 0, LOOPBACK_FEATURES, true, "Permission denied",
         "usually video", DeviceKind::lirc},
        {"a LIRC device that refuses a request", 0, ENOTTY, 0, false,
         "Inappropriate ioctl for device", "check the device and its driver", DeviceKind::lirc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = FakeLirc();
        fake_.open_error = c.open_error;
        fake_.features_error = c.features_error;
        fake_.features = c.features;
        fake_.kind = c.kind;
        start();
        testing::internal::CaptureStderr();
        bool failed = false;
        if (c.capture) {
            uint16_t length = 0;
            failed = capture_samples(sample_buffer, length) == CaptureResult::port_unavailable;
        } else {
            const uint8_t bytes[] = {0xAA};
            failed = !transmit_samples(bytes, 1);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(failed);
        EXPECT_EQ(err.rfind("quivox: cannot use /dev/fake-lirc: ", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_NE(err.find(c.remedy), std::string::npos) << err;
        EXPECT_TRUE(fake_.writes.empty());
        // The flow's message names the device, not a parallel port.
        testing::internal::CaptureStdout();
        report_port_unavailable(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ERROR!  Unable to use the IR device /dev/fake-lirc!\n\n");
        stop_lirc();
        EXPECT_EQ(fake_.open_fds, 0);
        EXPECT_STREQ(platform_ops().device_name, saved_ops_.device_name);
    }
}

// A device that can do one thing serves the flows that need it; the speed
// measurement needs the device only to be there, and reads the simulated
// PC's figure.
TEST_F(LircTest, EachFlowNeedsOnlyWhatItUses) {
    fake_.features = LIRC_CAN_SEND_PULSE;
    start();
    ASSERT_TRUE(port_claim(LPT1_DATA));
    EXPECT_EQ(measure_cpu_speed(), 25584);
    lpt_port = 2;
    const uint8_t bytes[] = {0xF0};
    EXPECT_TRUE(transmit_samples(bytes, 1));
    EXPECT_EQ(fake_.writes.size(), 1u);
    EXPECT_EQ(log(), "open /dev/fake-lirc nonblocking\nLIRC_SET_SEND_MODE 2\nwrite 1\n")
        << "no carrier or duty cycle for a device that cannot set them";
}

// A playback of a captured press of the built-in remote: the device gets the
// remote's frame, each duration within a carrier period (what the emitter
// shows of a mark ends with its last light half period), with the carrier
// and duty cycle measured; the emitter file and the trace have it too.
TEST_F(LircTest, APlaybackSendsTheSignalWithItsCarrier) {
    SimulatedPcConfig remote;
    remote.remote = builtin_remote_signal();
    ASSERT_TRUE(start_simulated_pc(remote));
    uint16_t length = 0;
    ASSERT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
    stop_simulated_pc();

    TempDir dir;
    SimulatedPcConfig files;
    files.emitter_path = dir.file("emitter.bin");
    files.trace_path = dir.file("trace.txt");
    start(files);
    ASSERT_TRUE(transmit_samples(sample_buffer, length));
    stop_lirc();

    EXPECT_EQ(log(),
              "open /dev/fake-lirc nonblocking\nLIRC_SET_SEND_MODE 2\nLIRC_SET_SEND_CARRIER "
              "38000\nLIRC_SET_SEND_DUTY_CYCLE 50\nwrite 67\nclose 7\n");
    ASSERT_EQ(fake_.writes.size(), 1u);
    const std::vector<uint32_t>& sent = fake_.writes[0];
    const std::vector<uint32_t>& frame = remote.remote.durations_us;
    ASSERT_EQ(sent.size(), frame.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(sent[i], frame[i], 1e6 / 38000 + 2) << "duration " << i;
    }
    EXPECT_EQ(read_bytes(dir.file("emitter.bin")),
              std::vector<uint8_t>(sample_buffer, sample_buffer + length));
    EXPECT_NE(read_file(dir.file("trace.txt")).find("mask\nout 0x378 0x01"), std::string::npos);
}

// The kernel takes at most 255 values and half a second a write: a longer
// signal goes in parts, each ending on a pulse, the space between waited out.
TEST_F(LircTest, ALongTransmissionIsWrittenInPartsTheKernelTakes) {
    SimulatedPcConfig slow;
    slow.access_ns = 20000;  // 20 us a sample: 0xF0 is a pulse and a space of 80 us
    start(slow);
    std::vector<uint8_t> bytes(MAX_PLAY_BYTES, 0xF0);
    ASSERT_TRUE(transmit_samples(bytes.data(), static_cast<uint16_t>(bytes.size())));
    std::vector<uint32_t> joined;
    for (size_t i = 0; i < fake_.writes.size(); ++i) {
        const std::vector<uint32_t>& part = fake_.writes[i];
        EXPECT_EQ(part.size() % 2, 1u);
        EXPECT_LE(part.size(), LIRC_WRITE_MAX_DURATIONS);
        uint64_t total = 0;
        for (const uint32_t d : part) total += d;
        EXPECT_LE(total, LIRC_WRITE_MAX_US);
        joined.insert(joined.end(), part.begin(), part.end());
        if (i + 1 < fake_.writes.size()) joined.push_back(80);
    }
    EXPECT_EQ(joined, std::vector<uint32_t>(2 * MAX_PLAY_BYTES - 1, 80));
    EXPECT_GT(fake_.writes.size(), 200u);
    const std::string text = log();
    EXPECT_NE(text.find("write 255\npause 80\nwrite 255\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LIRC_SET_SEND_CARRIER 36000"), std::string::npos)
        << "a signal without a carrier goes at the configured one";
}

// A write that fails is the transmission's failure, said in one line; one
// refused for now (EAGAIN, a busy transmitter) is tried again every 10 ms for
// up to half a second first.
TEST_F(LircTest, AFailedWriteIsReportedInOneLine) {
    struct Case {
        const char* name;
        int error;
        int failures;
        bool sent;
        const char* err;
        size_t refused;  // writes refused
    };
    const Case cases[] = {
        {"failed", EIO, -1, false, "quivox: cannot send on /dev/fake-lirc: Input/output error\n",
         1},
        {"busy a moment", EAGAIN, 3, true, "", 3},
        {"busy", EAGAIN, -1, false,
         "quivox: cannot send on /dev/fake-lirc: Resource temporarily unavailable\n", 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = FakeLirc();
        fake_.write_error = c.error;
        fake_.write_failures = c.failures;
        start();
        ASSERT_TRUE(port_claim(LPT1_DATA, PortUse::send));
        const int64_t before = fake_.now_us;
        const uint8_t bytes[] = {0xFF, 0x00, 0xFF};
        testing::internal::CaptureStderr();
        EXPECT_EQ(transmit_samples(bytes, 3), c.sent);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err);
        const std::string text = log();
        size_t refused = 0;
        for (size_t at = text.find("write refused"); at != std::string::npos;
             at = text.find("write refused", at + 1)) {
            ++refused;
        }
        EXPECT_EQ(refused, c.refused) << text;
        EXPECT_EQ(fake_.writes.size(), c.sent ? 1u : 0u);
        if (c.error == EAGAIN) {
            EXPECT_NE(text.find("write refused\npause 10000\n"), std::string::npos) << text;
        }
        // Half a second of retries at most, and what the look for a lost
        // device takes after a failure.
        EXPECT_LE(fake_.now_us - before, int64_t{LIRC_SEND_RETRY_MS + LIRC_GONE_WAIT_MS} * 1000);
        stop_lirc();
    }
}

// A signal that ends the program, held back by the span of a recording or a
// playback, ends the recording's wait for the device and stops a long
// playback between its parts, within LIRC_SIGNAL_CHECK_MS of real time; it
// is handled as the span ends.
TEST_F(LircTest, AnEndingSignalEndsTheWaitAndTheSending) {
    static volatile sig_atomic_t handled = 0;
    struct sigaction ours {};
    ours.sa_handler = [](int) { handled = 1; };
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGUSR2, &ours, &saved), 0);
    struct Case {
        const char* name;
        bool capture;  // else a transmission
        int64_t raise_after_us;
        std::deque<FakeLirc::Batch> arrivals;
    };
    const std::vector<uint32_t> frame = mode2_of(FRAME);
    const std::vector<uint32_t> half(frame.begin(), frame.begin() + 4);
    const Case cases[] = {
        {"waiting for a signal", true, 1200000, {}},
        {"in the middle of one", true, 400000, {{300000, half}, {900000, frame}}},
        {"sending", false, 300000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = FakeLirc();
        fake_.arrivals = c.arrivals;
        SimulatedPcConfig slow;
        slow.access_ns = 20000;  // a transmission of 4.8 s in parts
        start(slow);
        ASSERT_TRUE(port_claim(LPT1_DATA, c.capture ? PortUse::receive : PortUse::send));
        fake_.raise_signal = SIGUSR2;
        fake_.raise_at_us = fake_.now_us + c.raise_after_us;
        const int64_t raised_at = fake_.raise_at_us;
        handled = 0;
        if (c.capture) {
            uint16_t length = 0;
            EXPECT_EQ(capture_samples(sample_buffer, length), CaptureResult::no_signal);
        } else {
            const std::vector<uint8_t> bytes(MAX_PLAY_BYTES, 0xF0);
            EXPECT_FALSE(transmit_samples(bytes.data(), static_cast<uint16_t>(bytes.size())));
            // Parts of about 20 ms: some 15 of the 235 went out.
            EXPECT_LT(fake_.writes.size(), 20u);
        }
        EXPECT_EQ(handled, 1);
        EXPECT_LE(fake_.now_us - raised_at, int64_t{LIRC_SIGNAL_CHECK_MS} * 1000);
        stop_lirc();
    }
    sigaction(SIGUSR2, &saved, nullptr);
}

// A device that goes away during a recording or a playback (unplugged: the
// kernel then refuses it with ENODEV, though a USB device's last transfer
// fails with another error a moment before) ends the program: one line, exit
// status 1. A failure of a device that stays is the flow's, as before.
using LircDeathTest = LircTest;
TEST_F(LircDeathTest, ADeviceThatGoesAwayEndsTheProgramInOneLine) {
    struct Case {
        const char* name;
        bool capture;  // else a transmission
        int error;
        int looks_until_gone;
    };
    const Case cases[] = {
        {"read, gone", true, ENODEV, -1},
        {"read, going", true, EPROTO, 3},
        {"write, gone", false, ENODEV, -1},
        {"write, going", false, EPROTO, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = FakeLirc();
        start();
        if (c.capture) {
            ASSERT_TRUE(port_claim(LPT1_DATA, PortUse::receive));
            fake_.read_error = c.error;
            fake_.arrivals.push_back({300000, mode2_of(FRAME)});
        } else {
            fake_.write_error = c.error;
        }
        fake_.looks_until_gone = c.looks_until_gone;
        const auto flow = [&c] {
            if (c.capture) {
                uint16_t length = 0;
                capture_samples(sample_buffer, length);
            } else {
                const uint8_t bytes[] = {0xFF, 0x00, 0xFF};
                transmit_samples(bytes, 3);
            }
            std::exit(0);
        };
        EXPECT_EXIT(
            flow(), testing::ExitedWithCode(1),
            "^quivox: lost /dev/fake-lirc: No such device; plug the IR device in again \\(or "
            "load its driver\\) and start quivox again\n$");
        stop_lirc();
    }
}

// A signal that ends the program puts a raised receive timeout back first.
TEST_F(LircDeathTest, ATerminatingSignalPutsTheReceiveTimeoutBack) {
    fake_.rec_timeout_us = 12700;
    fake_.timeouts_on_stderr = true;
    start();
    const auto claim_and_end = [] {
        port_claim(LPT1_DATA, PortUse::receive);
        raise(SIGTERM);
    };
    EXPECT_EXIT(claim_and_end(), testing::KilledBySignal(SIGTERM),
                "^LIRC_SET_REC_TIMEOUT 100000\nLIRC_SET_REC_TIMEOUT 12700\n$");
}

}  // namespace
