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

#include <cmath>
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

    struct Batch {
        int64_t delay_us;
        std::vector<uint32_t> values;
    };
    std::deque<std::vector<uint32_t>> readable;  // there before anyone waits
    std::deque<Batch> arrivals;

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
            *value = fake->features;
            return 0;
        case LIRC_SET_REC_MODE:
            fake->note("LIRC_SET_REC_MODE %u", *value);
            return fake->rec_mode_error != 0 ? fail_with(fake->rec_mode_error) : 0;
        case LIRC_SET_SEND_MODE: fake->note("LIRC_SET_SEND_MODE %u", *value); return 0;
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

ssize_t fake_write(int, const void* buffer, size_t size) {
    if (fake->write_error != 0) return fail_with(fake->write_error);
    const uint32_t* values = static_cast<const uint32_t*>(buffer);
    fake->writes.emplace_back(values, values + size / sizeof(uint32_t));
    fake->note("write %zu", size / sizeof(uint32_t));
    return static_cast<ssize_t>(size);
}

int fake_wait_readable(int, int timeout_ms) {
    if (!fake->readable.empty()) return 1;
    if (!fake->arrivals.empty() && fake->arrivals.front().delay_us <= int64_t{timeout_ms} * 1000) {
        fake->now_us += fake->arrivals.front().delay_us;
        fake->readable.push_back(fake->arrivals.front().values);
        fake->arrivals.pop_front();
        return 1;
    }
    if (!fake->arrivals.empty()) fake->arrivals.front().delay_us -= int64_t{timeout_ms} * 1000;
    fake->now_us += int64_t{timeout_ms} * 1000;
    return 0;
}

int64_t fake_now_us() { return fake->now_us; }

void fake_pause_us(uint32_t us) {
    fake->note("pause %u", us);
    fake->now_us += us;
}

const LircSystem fake_system = {
    fake_open,  fake_close,         fake_ioctl,  fake_read,
    fake_write, fake_wait_readable, fake_now_us, fake_pause_us,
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
         "assuming 36000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> expected = simulated_capture(FRAME, c.carrier_hz);
        fake_ = FakeLirc();
        fake_.features = c.features;
        start();
        // An idle space comes first on a loopback device.
        std::vector<uint32_t> values = {space(470847)};
        const std::vector<uint32_t> frame = mode2_of(FRAME);
        values.insert(values.end(), frame.begin(), frame.end());
        values.insert(values.end(), c.values.begin(), c.values.end());
        fake_.arrivals.push_back({300000, values});
        for (int capture = 0; capture < 2; ++capture) {
            if (capture == 1) fake_.arrivals.push_back({300000, values});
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
    };
    const Case cases[] = {
        {"missing", ENOENT, 0, LOOPBACK_FEATURES, true, "No such file or directory",
         "load the IR device's driver"},
        {"no driver", ENODEV, 0, LOOPBACK_FEATURES, false, "No such device", "QUIVOX_LIRC_DEVICE"},
        {"not permitted", EACCES, 0, LOOPBACK_FEATURES, true, "Permission denied", "usually video"},
        {"not a LIRC device", 0, ENOTTY, 0, false, "Inappropriate ioctl for device",
         "not a LIRC device"},
        {"cannot receive", 0, 0, LIRC_CAN_SEND_PULSE, true, "cannot receive", "QUIVOX_LIRC_DEVICE"},
        {"cannot send", 0, 0, LIRC_CAN_REC_MODE2, false, "cannot send", "QUIVOX_LIRC_DEVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = FakeLirc();
        fake_.open_error = c.open_error;
        fake_.features_error = c.features_error;
        fake_.features = c.features;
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
        stop_lirc();
        EXPECT_EQ(fake_.open_fds, 0);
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

TEST_F(LircTest, AFailedWriteIsReportedInOneLine) {
    fake_.write_error = EIO;
    start();
    const uint8_t bytes[] = {0xFF, 0x00, 0xFF};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(transmit_samples(bytes, 3));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "quivox: cannot send on /dev/fake-lirc: Input/output error\n");
}

}  // namespace
