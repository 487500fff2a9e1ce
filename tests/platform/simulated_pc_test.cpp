// The simulated PC seen through the four port operations: its clock, the
// receiver after a capture start, the emitter file and the trace.

#include "platform/simulated_pc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint16_t CONTROL_REGISTER = 0x37A;  // accepted, changes nothing here

class SimulatedPcTest : public ::testing::Test {
protected:
    void TearDown() override {
        stop_simulated_pc();
        lpt_port = 1;
    }

    void start(const SimulatedPcConfig& config) { ASSERT_TRUE(start_simulated_pc(config)); }

    static SimulatedPcConfig replaying(const std::vector<uint8_t>& bits) {
        SimulatedPcConfig config;
        config.source = ReceiverSource::bits;
        config.receiver_bits = bits;
        return config;
    }

    // Moves the clock to `ns` (a whole number of accesses ahead) with
    // accesses that touch neither the receiver nor the timer.
    static void advance_to_ns(double ns) {
        while (simulated_pc_now_ns() < ns) port_write(CONTROL_REGISTER, 0);
        ASSERT_EQ(simulated_pc_now_ns(), ns);
    }

    // One status read of the first port: true for light.
    static bool lit(uint16_t status_port = LPT1_STATUS) {
        const uint8_t status = port_read(status_port);
        EXPECT_TRUE(status == 0xEF || status == 0xFF) << std::hex << int{status};
        return status == 0xEF;
    }

    TempDir dir;
};

TEST_F(SimulatedPcTest, EveryReadAndWriteAdvancesTheClockByTheAccessTime) {
    SimulatedPcConfig config;
    config.access_ns = 1673.5;
    start(config);
    EXPECT_EQ(simulated_pc_now_ns(), 0);
    port_read(LPT1_STATUS);
    port_write(LPT2_DATA, 0);
    port_read(0x40);
    // Masking and claiming are not port accesses.
    mask_interrupts();
    unmask_interrupts();
    EXPECT_TRUE(port_claim(LPT2_DATA));
    EXPECT_EQ(simulated_pc_now_ns(), 3 * 1673.5);
    // A fresh start begins a fresh clock.
    start(config);
    EXPECT_EQ(simulated_pc_now_ns(), 0);
}

// A timing pass spans the high-byte write, 800 data writes and the latch
// write: 801 accesses from the start of counting to the latch.
TEST_F(SimulatedPcTest, SpeedMeasurementCountsTicksOfVirtualTime) {
    struct Case {
        double access_ns;
        uint32_t ticks_per_pass;  // floor(801 x access / (1e9 / 1193182)) mod 65536
    };
    const Case cases[] = {
        {1673.5, 1599},  // the default: the program's default speed, 25584
        {1000, 955},
        {100000, 30037},  // 95573 ticks, a pass longer than the counter wraps
    };
    for (const Case& c : cases) {
        SimulatedPcConfig config;
        config.access_ns = c.access_ns;
        start(config);
        pit_start();
        const uint8_t zeros[CALIBRATION_BYTES] = {};
        send_sample_bytes(LPT1_DATA, zeros, CALIBRATION_BYTES);
        EXPECT_EQ(pit_elapsed(), c.ticks_per_pass) << c.access_ns;
        EXPECT_EQ(measure_cpu_speed(), static_cast<int32_t>(16 * c.ticks_per_pass)) << c.access_ns;
    }
}

// A capture start is a data-register write that raises bit 1 of that port;
// it restarts the receiver's bit stream from bit 0.
TEST_F(SimulatedPcTest, CaptureStartRestartsTheReceiverBits) {
    start(replaying({0xC0}));  // light, light, then dark
    struct Step {
        uint16_t port;  // a data register to write, or a status register to read
        uint8_t value;  // the value written, or 1 for light expected and 0 for dark
    };
    const Step steps[] = {
        {LPT1_STATUS, 0},                      // no capture start yet: dark
        {LPT1_DATA, 0x02},                     // start
        {LPT1_STATUS, 1},  {LPT1_DATA, 0x02},  // bit 1 was already set: no restart
        {LPT2_STATUS, 1},                      // both ports see the one receiver
        {LPT1_STATUS, 0},  {LPT1_DATA, 0x00},
        {LPT1_DATA, 0x03},                     // bit 1 rises with the emitter bit: start
        {LPT1_STATUS, 1},  {LPT2_DATA, 0x02},  // the second port's bit 1 was clear: start
        {LPT1_STATUS, 1},  {LPT1_STATUS, 1},
        {LPT1_DATA, 0x01},  // the first port drops bit 1 ...
        {LPT2_DATA, 0x06},  // ... but the second's stays set: no restart
        {LPT2_STATUS, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        if (s.port == LPT1_STATUS || s.port == LPT2_STATUS) {
            EXPECT_EQ(lit(s.port), s.value == 1) << "step " << i;
        } else {
            port_write(s.port, s.value);
        }
    }
}

TEST_F(SimulatedPcTest, ReceiverBitsReplayExactlyThenStayDark) {
    const std::vector<uint8_t> bits = {0xA5, 0x01, 0x80};
    start(replaying(bits));
    port_write(LPT2_DATA, CAPTURE_LINE);
    std::string seen;
    for (int k = 0; k < 40; ++k) {
        // Status reads count, whichever port; other reads do not.
        port_read(0x40);
        port_read(LPT1_DATA);
        seen += lit(k % 2 == 0 ? LPT1_STATUS : LPT2_STATUS) ? '1' : '0';
    }
    EXPECT_EQ(seen, "1010010100000001100000000000000000000000");
}

// A remote at 1000 Hz (half periods of 500 us) after a 300 us lead-in:
// mark 2000, space 1000, mark 1500. One access is 1 us; the capture start
// takes effect at 0.
TEST_F(SimulatedPcTest, RemoteIsLitAtTheVirtualTimeOfEachRead) {
    SimulatedPcConfig config;
    config.access_ns = 1000;
    config.remote.carrier_hz = 1000;
    config.remote.durations_us = {2000, 1000, 1500};
    config.leadin_us = 300;
    start(config);
    port_write(LPT1_DATA, CAPTURE_LINE);
    const struct {
        double us;
        bool light;
    } cases[] = {
        {1, false},    {299, false},   // lead-in
        {300, true},   {799, true},    // a mark begins with a light half period
        {800, false},  {1299, false},  //
        {1300, true},  {2299, false},  // the mark's last half period is dark
        {2300, false}, {3299, false},  // space
        {3300, true},  {3800, false}, {4300, true},
        {4799, true},  {4800, false}, {90000, false},  // dark after the last entry
    };
    for (const auto& c : cases) {
        advance_to_ns(c.us * 1000);
        EXPECT_EQ(lit(), c.light) << c.us << " us";
    }
}

// Half periods whose length is no whole number of femtoseconds or of
// accesses, walked read by read over a long mark (past 16 bits of
// microseconds), against the exact rule: light in the even half periods of
// the mark.
TEST_F(SimulatedPcTest, RemoteCarrierStaysExactOverALongMark) {
    __extension__ typedef unsigned __int128 Fs;
    const struct {
        uint32_t carrier_hz;
        double access_ns;
        uint64_t access_fs;
    } cases[] = {
        {38000, 1673.5, 1673500000},
        {36700, 1000.001, 1000001000},
        {3000001, 1000, 1000000000},  // several edges between two reads
        // Half periods of 16666666666.67 fs, a read every two of them less
        // a third of a femtosecond: each read lands just short of an edge.
        {30000, 33333.333333, 33333333333},
    };
    for (const auto& c : cases) {
        SimulatedPcConfig config;
        config.access_ns = c.access_ns;
        config.remote.carrier_hz = c.carrier_hz;
        config.remote.durations_us = {100000, 100};
        config.leadin_us = 0;
        start(config);
        port_write(LPT1_DATA, CAPTURE_LINE);  // at 0: the mark starts here
        const uint64_t mark_fs = 100000ull * 1000000000ull;
        int mismatches = 0;
        for (uint64_t k = 1; k * c.access_fs < mark_fs && mismatches < 5; ++k) {
            const Fs t = static_cast<Fs>(k) * c.access_fs;
            const uint64_t half_period =
                static_cast<uint64_t>(t * (2 * static_cast<Fs>(c.carrier_hz)) / 1000000000000000u);
            const bool expected = half_period % 2 == 0;
            if (lit() != expected) {
                ++mismatches;
                ADD_FAILURE() << c.carrier_hz << " Hz, read " << k << ": expected "
                              << (expected ? "light" : "dark");
            }
        }
    }
}

// Durations of up to 2^32 - 1 us each: the signal is cut where its end
// would pass 2^64 fs (5.1 hours), never wrapped onto an earlier time.
TEST_F(SimulatedPcTest, RemoteOfHourLongDurationsIsCutAt64BitsOfFemtoseconds) {
    SimulatedPcConfig config;
    // A read every second; marks of steady light, 4295 s each.
    config.access_ns = 1e9;
    config.remote.carrier_hz = 0;
    config.remote.durations_us = std::vector<uint32_t>(20, 4294967295u);
    config.leadin_us = 0;
    start(config);
    port_write(LPT1_DATA, CAPTURE_LINE);
    const struct {
        double s;
        bool light;
    } cases[] = {
        {1000, true},    // first mark
        {5000, false},   // space
        {12000, true},   // third mark, ends at 12885 s
        {17000, false},  // space, ends at 17180 s
        // The fifth mark would end at 21475 s, past 2^64 fs: from there on
        // dark. Ends taken modulo 2^64 would bring the 17th mark in here.
        {17200, false},
    };
    for (const auto& c : cases) {
        advance_to_ns(c.s * 1e9);
        EXPECT_EQ(lit(), c.light) << c.s << " s";
    }
}

TEST_F(SimulatedPcTest, BuiltInRemoteSendsAnNecFrame) {
    const RemoteSignal signal = builtin_remote_signal();
    EXPECT_EQ(signal.carrier_hz, 38000u);
    const std::vector<uint32_t>& d = signal.durations_us;
    ASSERT_EQ(d.size(), 67u);
    EXPECT_EQ(d[0], 9000);
    EXPECT_EQ(d[1], 4500);
    EXPECT_EQ(d[66], 560);
    uint8_t bytes[4] = {};
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(d[2 + 2 * bit], 560) << "mark of bit " << bit;
        const uint32_t space = d[3 + 2 * bit];
        ASSERT_TRUE(space == 560 || space == 1690) << "space of bit " << bit;
        if (space == 1690) bytes[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    }
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[1], 0xFB);
    EXPECT_EQ(bytes[2], 0x08);
    EXPECT_EQ(bytes[3], 0xF7);
}

// The default receiver: the built-in remote after 5000 us of dark, its leader
// mark a 38000 Hz square wave, then the leader space.
TEST_F(SimulatedPcTest, BuiltInRemoteIsTheDefaultReceiver) {
    SimulatedPcConfig config;
    config.access_ns = 1000;  // reads every microsecond
    config.remote = builtin_remote_signal();
    start(config);
    port_write(LPT1_DATA, CAPTURE_LINE);
    const struct {
        double ns;
        bool light;
    } cases[] = {
        {4999000, false},  {5000000, true},  // the leader mark's first light half period
        {5013000, true},                     // half a period is 13157.9 ns
        {5014000, false},  {5027000, true},
        {13999000, false},                    // 8999 us into the mark: half period 683, dark
        {14001000, false},                    // the leader space
        {18499000, false}, {18500000, true},  // the first bit's mark
    };
    for (const auto& c : cases) {
        advance_to_ns(c.ns);
        EXPECT_EQ(lit(), c.light) << c.ns << " ns";
    }
}

TEST_F(SimulatedPcTest, TransmissionAppendsExactlyItsBytes) {
    const std::vector<uint8_t> first = {0xA0, 0xFF, 0x00, 0x5A};
    const std::vector<uint8_t> second = {0x01};
    for (const int16_t port : {1, 2}) {
        const std::string emitter = dir.file("emitter" + std::to_string(port) + ".bin");
        write_file(emitter, "xy");  // never truncated
        SimulatedPcConfig config;
        config.emitter_path = emitter;
        start(config);
        lpt_port = port;
        ASSERT_TRUE(transmit_samples(first.data(), static_cast<uint16_t>(first.size())));
        ASSERT_TRUE(transmit_samples(second.data(), 1));
        ASSERT_TRUE(transmit_samples(first.data(), 0));  // an empty one appends nothing
        stop_simulated_pc();
        EXPECT_EQ(read_file(emitter), std::string("xy\xA0\xFF\x00\x5A\x01", 7)) << "LPT" << port;
    }
}

// Only a masked span that writes the data register and touches neither the
// timer nor a status register is a transmission.
TEST_F(SimulatedPcTest, OnlyTransmissionsReachTheEmitterFile) {
    const std::string emitter = dir.file("emitter.bin");
    SimulatedPcConfig config = replaying({0x01, 0xFF, 0x80});
    config.emitter_path = emitter;
    start(config);

    uint16_t length = 0;
    EXPECT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
    EXPECT_GT(measure_cpu_speed(), 0);
    port_write(LPT1_DATA, EMITTER_ON);  // not masked
    mask_interrupts();
    port_write(LPT1_DATA, EMITTER_ON);
    port_read(LPT2_STATUS);  // a status read spoils the span
    unmask_interrupts();
    mask_interrupts();
    port_write(LPT1_DATA, EMITTER_ON);
    port_write(0x43, 0);  // so does the timer
    unmask_interrupts();
    mask_interrupts();
    port_write(LPT1_DATA, EMITTER_ON);
    port_write(LPT1_STATUS, 0);  // and a status register written to
    unmask_interrupts();
    EXPECT_EQ(read_file(emitter), "");

    // Writes that end short of a byte fill its high bits; the rest are 0.
    mask_interrupts();
    for (const uint8_t level : {1, 1, 0, 1}) port_write(LPT2_DATA, level);
    port_write(CONTROL_REGISTER, 0);  // not the data register: no sample
    unmask_interrupts();
    stop_simulated_pc();
    EXPECT_EQ(read_file(emitter), "\xD0");
}

// Emitter bytes behind one byte 0x01, replayed as receiver bits, come back
// from a capture byte for byte: the 0x01 gives seven dark samples (the wait
// for dark) and the light that ends the wait for the signal.
TEST_F(SimulatedPcTest, EmitterFileLoopsBackIntoACapture) {
    // What to send: a capture of the built-in remote.
    SimulatedPcConfig remote;
    remote.remote = builtin_remote_signal();
    start(remote);
    uint16_t length = 0;
    ASSERT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
    ASSERT_GT(length, 4000);
    const std::vector<uint8_t> sent(sample_buffer, sample_buffer + length + 1);

    const std::string emitter = dir.file("emitter.bin");
    SimulatedPcConfig playback;
    playback.emitter_path = emitter;
    start(playback);
    ASSERT_TRUE(transmit_samples(sent.data(), static_cast<uint16_t>(sent.size())));
    stop_simulated_pc();

    std::vector<uint8_t> bits = {0x01};
    const std::vector<uint8_t> emitted = read_bytes(emitter);
    ASSERT_EQ(emitted, sent);
    bits.insert(bits.end(), emitted.begin(), emitted.end());
    start(replaying(bits));
    std::fill(sample_buffer, sample_buffer + SAMPLE_BUFFER_SIZE, 0x55);
    ASSERT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
    const std::vector<uint8_t> captured(sample_buffer, sample_buffer + SAMPLE_BUFFER_SIZE);
    std::vector<uint8_t> expected = sent;
    expected.resize(SAMPLE_BUFFER_SIZE, 0);
    EXPECT_EQ(captured, expected) << first_difference(
        std::string(expected.begin(), expected.end()),
        std::string(captured.begin(), captured.end()));
}

TEST_F(SimulatedPcTest, TraceWritesOneLinePerEventAndCountsRuns) {
    const std::string trace = dir.file("trace.txt");
    write_file(trace, "earlier run\n");  // appended to
    SimulatedPcConfig config = replaying({0x00, 0x3F});
    config.trace_path = trace;
    start(config);
    mask_interrupts();
    port_write(LPT1_DATA, CAPTURE_LINE);
    for (int i = 0; i < 10; ++i) port_read(LPT1_STATUS);
    port_read(LPT1_STATUS);
    port_write(0x43, 0x34);
    port_write(0x40, 0x05);
    port_write(0x40, 0x05);
    port_read(0x40);
    unmask_interrupts();
    port_write(LPT2_DATA, 0);
    port_write(LPT2_DATA, 0);
    mask_interrupts();
    unmask_interrupts();
    stop_simulated_pc();
    EXPECT_EQ(read_file(trace),
              "earlier run\n"
              "mask\n"
              "out 0x378 0x02\n"
              "in 0x379 0xff *10\n"
              "in 0x379 0xef\n"
              "out 0x43 0x34\n"
              "out 0x40 0x05 *2\n"
              "in 0x40 0x04\n"  // one tick after loading 0x0505

              "unmask\n"
              "out 0x278 0x00 *2\n"
              "mask\n"
              "unmask\n");
}

TEST_F(SimulatedPcTest, MaskingFaultsAbortAfterCompletingTheTrace) {
    const struct {
        const char* name;
        void (*fault)();
        const char* message;
        const char* trace;
    } cases[] = {
        {"mask twice",
         [] {
             mask_interrupts();
             mask_interrupts();
         },
         "^quivox: mask_interrupts while interrupts are already masked", "mask *2\n"},
        {"unmask unmasked",
         [] {
             port_write(LPT1_DATA, 0);
             unmask_interrupts();
         },
         "^quivox: unmask_interrupts while interrupts are not masked", "out 0x378 0x00\nunmask\n"},
    };
    for (const auto& c : cases) {
        const std::string trace = dir.file(std::string(c.name) + ".txt");
        SimulatedPcConfig config;
        config.trace_path = trace;
        EXPECT_EXIT(
            {
                start_simulated_pc(config);
                c.fault();
            },
            ::testing::KilledBySignal(SIGABRT), c.message)
            << c.name;
        EXPECT_EQ(read_file(trace), c.trace) << c.name;
    }
}

// The same events, then either a stop or a signal: the trace is the same,
// whether the signal comes outside a span or inside one (where it waits for
// the span's end), and whether or not the lines have outgrown the buffer.
TEST_F(SimulatedPcTest, AnEndingSignalCompletesTheTraceAsAStopDoes) {
    const struct {
        const char* name;
        void (*events)(bool raise_signal);
    } cases[] = {
        {"outside a span",
         [](bool raise_signal) {
             mask_interrupts();
             for (int i = 0; i < 5; ++i) port_read(LPT1_STATUS);
             unmask_interrupts();
             for (int i = 0; i < 3; ++i) port_write(LPT2_DATA, 0);
             if (raise_signal) raise(SIGTERM);
         }},
        {"inside a span",
         [](bool raise_signal) {
             mask_interrupts();
             for (int i = 0; i < 5; ++i) port_read(LPT1_STATUS);
             if (raise_signal) raise(SIGTERM);
             for (int i = 0; i < 2; ++i) port_read(LPT1_STATUS);
             unmask_interrupts();
         }},
        {"megabytes of lines",
         [](bool raise_signal) {
             mask_interrupts();
             for (int i = 0; i < 300000; ++i) port_write(LPT1_DATA, i % 2);
             unmask_interrupts();
             port_read(LPT1_STATUS);
             port_read(LPT1_STATUS);
             if (raise_signal) raise(SIGTERM);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPcConfig config;
        config.trace_path = dir.file("stopped.txt");
        start(config);
        c.events(false);
        stop_simulated_pc();
        const std::string expected = read_file(config.trace_path);

        config.trace_path = dir.file("signalled.txt");
        std::remove(config.trace_path.c_str());
        EXPECT_EXIT(
            {
                start_simulated_pc(config);
                c.events(true);
                std::fputs("survived\n", stderr);
            },
            ::testing::KilledBySignal(SIGTERM), "^$");
        const std::string trace = read_file(config.trace_path);
        EXPECT_EQ(trace, expected) << first_difference(expected, trace);
        std::remove(dir.file("stopped.txt").c_str());
    }
}

}  // namespace
