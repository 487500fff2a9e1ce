/*
 * Checks sampling from and sending to the parallel port, by the exact order of port accesses and
 * interrupt masking. A capture claims the port, masks, raises a line, waits for dark and then for
 * light, fills the whole buffer and reports a trimmed length; sending claims the port, masks and
 * writes one level per bit. The platform feeds each status read from receiver_levels, indexed by
 * status_reads, so a test that captures twice on one platform resets that counter. The port number
 * is a global that the tests set and put back.
 */
#include "sampling/capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sampling/sample_buffer.h"
#include "tests/support/recording_platform.h"

namespace {

using Event = PlatformEvent;

// Masking touches no port, so port and value are 0, as they must be for events to compare equal.
Event mask_event() { return {Event::mask, 0, 0}; }
Event unmask_event() { return {Event::unmask, 0, 0}; }
Event write_event(uint16_t port, uint8_t value) { return {Event::write, port, value}; }

// Receiver levels for a capture that sees `bytes` (then dark) in its window:
// one dark read, the first light that ends the wait, then the samples.
std::vector<bool> levels_for(const std::vector<uint8_t>& bytes) {
    // After the list runs out the receiver reads dark, so a short list still serves a full window.
    std::vector<bool> levels{false, true};
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) levels.push_back(((byte >> bit) & 1) != 0);
    }
    return levels;
}

// The events one per line, as the simulated PC's trace writes them.
std::string trace_of(const std::vector<Event>& events) {
    // Comparing text rather than event lists makes a failure show the lines that differ.
    std::string text;
    char line[32];
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::mask: text += "mask\n"; break;
            case Event::unmask: text += "unmask\n"; break;
            case Event::read:
                std::snprintf(line, sizeof line, "in 0x%x 0x%02x\n", e.port, e.value);
                text += line;
                break;
            case Event::write:
                std::snprintf(line, sizeof line, "out 0x%x 0x%02x\n", e.port, e.value);
                text += line;
                break;
        }
    }
    return text;
}

// Where two runs of bytes first differ.
std::string first_wrong_byte(const std::vector<uint8_t>& expected, const uint8_t* actual) {
    // Reports one place instead of printing two buffers of 30,000 bytes. The actual bytes must be
    // at least as many as the expected ones.
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            return "byte " + std::to_string(i) + ": expected " + std::to_string(expected[i]) +
                   ", got " + std::to_string(actual[i]);
        }
    }
    return "identical";
}

class CaptureTest : public testing::Test {
protected:
    void SetUp() override { lpt_port = 1; }
    void TearDown() override { lpt_port = 1; }

    RecordingPlatform platform;
    // The fill of 0x55 is not zero, so a byte the capture failed to write would show where dark is
    // expected.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(SAMPLE_BUFFER_SIZE, 0x55);
    // No case expects 77, so a length left unset is noticed.
    uint16_t length = 77;
};

TEST_F(CaptureTest, FillsTheWholeWindowEarliestSampleInBit7) {
    std::vector<uint8_t> window(SAMPLE_BUFFER_SIZE, 0);
    // 0xB4 is 10110100, which reads 0x2D when its bits are reversed, so the wrong bit order cannot
    // pass.
    window[0] = 0xB4;
    window[1] = 0x01;
    window[29998] = 0x80;
    platform.receiver_levels = levels_for(window);

    ASSERT_EQ(capture_samples(buffer.data(), length), CaptureResult::captured);
    EXPECT_EQ(first_wrong_byte(window, buffer.data()), "identical");
    // The last lit byte is at 29998 and the length is that index, although the capture went on to
    // fill byte 29999.
    EXPECT_EQ(length, 29998);
    // Two reads of waiting, then exactly 240,000 samples.
    EXPECT_EQ(platform.status_reads, 2u + 240000u);
}

// Only bit 4 of a status read is the receiver: the other bits, whatever
// they read, never reach the samples.
TEST_F(CaptureTest, StoresTheReceiverBitAloneWhateverTheOtherStatusBits) {
    std::vector<uint8_t> window(SAMPLE_BUFFER_SIZE, 0);
    for (size_t i = 0; i < 64; ++i) window[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::vector<bool> levels = levels_for(window);
    uint32_t noise = 1;
    platform.read_handler = [&](uint16_t) -> uint8_t {
        // The counter holds the reads already made, so it is the index of this one, from 0.
        const size_t read = platform.status_reads;
        noise = noise * 1103515245u + 12345u;
        // Seven pseudo-random bits surround the receiver's, which is cleared here and set below
        // for dark.
        const uint8_t others = static_cast<uint8_t>((noise >> 16) & ~RECEIVER_BIT);
        const bool light = read < levels.size() && levels[read];
        // The receiver is active low: light clears bit 4 and dark sets it.
        return light ? others : static_cast<uint8_t>(others | RECEIVER_BIT);
    };
    ASSERT_EQ(capture_samples(buffer.data(), length), CaptureResult::captured);
    EXPECT_EQ(first_wrong_byte(window, buffer.data()), "identical");
}

TEST_F(CaptureTest, HoldsD1HighWithInterruptsMaskedFromBeforeTheWaitToTheEnd) {
    // Starting lit makes the first wait do some work: it needs two reads to find dark, and the
    // second wait one more to find light.
    platform.receiver_levels = {true, false, true};  // lit, dark, then first light
    ASSERT_EQ(capture_samples(buffer.data(), length), CaptureResult::captured);

    const std::vector<Event>& e = platform.events;
    // Mask and line up, 3 reads of waiting, 240,000 samples, then line down and unmask.
    ASSERT_EQ(e.size(), 2u + 3u + 240000u + 2u);
    EXPECT_EQ(e[0], mask_event());
    EXPECT_EQ(e[1], write_event(LPT1_DATA, CAPTURE_LINE));
    for (size_t i = 2; i < e.size() - 2; ++i) {
        ASSERT_EQ(e[i].kind, Event::read) << "event " << i;
        ASSERT_EQ(e[i].port, LPT1_STATUS) << "event " << i;
    }
    // The line drops while interrupts are still masked, the reverse of the order used when
    // sending.
    EXPECT_EQ(e[e.size() - 2], write_event(LPT1_DATA, 0));
    EXPECT_EQ(e.back(), unmask_event());
    EXPECT_EQ(platform.claims, std::vector<uint16_t>{LPT1_DATA});
}

// The length is the index of the last non-zero byte among 1 to 29999, not
// one past it; byte 0 is never looked at.
TEST_F(CaptureTest, TrimsToTheIndexOfTheLastNonZeroByte) {
    platform.record_reads = false;
    const struct {
        std::vector<uint16_t> lit_bytes;
        uint16_t length;
    } cases[] = {
        {{}, 0},
        {{0}, 0},
        {{1}, 1},
        {{0, 100}, 100},
        {{100}, 100},
        {{29999}, 29999},
        {{5, 29998}, 29998},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "last lit byte " << (c.lit_bytes.empty() ? -1 : c.lit_bytes.back()));
        std::vector<uint8_t> window(SAMPLE_BUFFER_SIZE, 0);
        // A single lit sample, the last of its byte, is enough to make the byte count.
        for (uint16_t index : c.lit_bytes) window[index] = 0x01;
        platform.receiver_levels = levels_for(window);
        // Levels are looked up by this counter, so without the reset the next case would start
        // past the end of its list.
        platform.status_reads = 0;
        ASSERT_EQ(capture_samples(buffer.data(), length), CaptureResult::captured);
        EXPECT_EQ(length, c.length);
    }
}

// Each wait gives up after CAPTURE_WAIT_READS status reads; the port is then
// left at rest with interrupts unmasked, and the length is 0.
TEST_F(CaptureTest, AbandonsAWaitThatRunsOut) {
    // With reads left out, the events of a capture come down to the same four whether it succeeds
    // or gives up.
    platform.record_reads = false;
    const size_t N = CAPTURE_WAIT_READS;
    const struct {
        const char* what;
        size_t lit_until;  // status reads before this one see light
        size_t light_at;   // and this one too, if it is not 0
        CaptureResult result;
        // Both waits count. For a receiver dark throughout, the first ends on its first read and
        // the second uses up all N, giving 1 + N. For one lit throughout, the first wait uses N
        // and the second never starts.
        size_t reads_before_window;
    } cases[] = {
        {"receiver lit throughout", 2 * N + 1, 0, CaptureResult::no_signal, N},
        {"receiver dark throughout", 0, 0, CaptureResult::no_signal, 1 + N},
        {"dark on the last read of the first wait", N - 1, N, CaptureResult::captured, N + 1},
        {"light on the last read of the second wait", 0, N, CaptureResult::captured, N + 1},
        {"light one read too late", 0, N + 1, CaptureResult::no_signal, 1 + N},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.events.clear();
        platform.status_reads = 0;
        // Reads 0 to lit_until - 1 are lit. In the third case reads 0 to N - 2 are lit, read N - 1
        // is dark and ends the first wait on its Nth try, and read N is the light that ends the
        // second: N + 1 reads.
        platform.receiver_levels.assign(c.lit_until, true);
        if (c.light_at != 0) {
            // Growing the list fills the reads in between with dark.
            platform.receiver_levels.resize(c.light_at + 1, false);
            platform.receiver_levels[c.light_at] = true;
        }
        length = 77;

        ASSERT_EQ(capture_samples(buffer.data(), length), c.result);
        if (c.result == CaptureResult::no_signal) {
            EXPECT_EQ(platform.status_reads, c.reads_before_window);
            EXPECT_EQ(length, 0);
        } else {
            // The reads that end the waits are not samples, so the window's 240,000 come on top of
            // them.
            EXPECT_EQ(platform.status_reads, c.reads_before_window + 240000);
        }
        const std::vector<Event> expected{mask_event(), write_event(LPT1_DATA, CAPTURE_LINE),
                                          write_event(LPT1_DATA, 0), unmask_event()};
        EXPECT_EQ(platform.events, expected);
    }
}

TEST_F(CaptureTest, AnUnavailablePortIsLeftUntouched) {
    platform.claim_succeeds = false;
    platform.receiver_levels = levels_for({0xFF, 0xFF});
    EXPECT_EQ(capture_samples(buffer.data(), length), CaptureResult::port_unavailable);
    // The length is cleared even though nothing was captured, so a caller does not see the old 77.
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(transmit_samples(buffer.data(), 2));
    EXPECT_TRUE(platform.events.empty());
    // Capturing and sending each try to claim the port for themselves, and a refusal is not
    // remembered.
    EXPECT_EQ(platform.claims, (std::vector<uint16_t>{LPT1_DATA, LPT1_DATA}));
}

TEST(Transmit, SendsBit7FirstMaskedThenRestsTheEmitterAfterUnmasking) {
    RecordingPlatform platform;
    lpt_port = 1;
    const uint8_t bytes[] = {0xA0, 0x01};
    ASSERT_TRUE(transmit_samples(bytes, 2));
    std::vector<Event> expected{mask_event()};
    // 0xA0 is 1 0 1 and five 0s, and 0x01 is seven 0s and a 1.
    for (uint8_t level : {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}) {
        expected.push_back(write_event(LPT1_DATA, level));
    }
    // The emitter is still lit from the last bit when interrupts come back; the write of 0 after
    // it puts it out.
    expected.push_back(unmask_event());
    expected.push_back(write_event(LPT1_DATA, 0));
    EXPECT_EQ(trace_of(platform.events), trace_of(expected));
}

TEST(Transmit, NothingToSendStillRestsTheEmitter) {
    RecordingPlatform platform;
    lpt_port = 1;
    ASSERT_TRUE(transmit_samples(sample_buffer, 0));
    EXPECT_EQ(trace_of(platform.events), "mask\nunmask\nout 0x378 0x00\n");
}

TEST(Transmit, SendsExactlyCountBytes) {
    RecordingPlatform platform;
    lpt_port = 1;
    // A fixed seed gives the same bytes on each run, as the standard defines this generator's
    // sequence.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(SAMPLE_BUFFER_SIZE);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    ASSERT_TRUE(transmit_samples(bytes.data(), MAX_PLAY_BYTES));

    // Pack the emitter levels back into bytes, as the emitter file does.
    const std::vector<uint8_t> levels = platform.writes_to(LPT1_DATA);
    // One write per bit and the closing 0: 29999 x 8 + 1 = 239,993.
    ASSERT_EQ(levels.size(), MAX_PLAY_BYTES * 8u + 1u);
    std::vector<uint8_t> sent(MAX_PLAY_BYTES, 0);
    // Stopping one short leaves out the closing 0, which belongs to no byte.
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
        // A level above 1 would also spill into neighbouring bits in the packing below.
        ASSERT_LE(levels[i], 1) << "write " << i;
        sent[i / 8] = static_cast<uint8_t>(sent[i / 8] | levels[i] << (7 - i % 8));
    }
    // The buffer holds one byte more than was sent.
    bytes.resize(MAX_PLAY_BYTES);
    EXPECT_EQ(first_wrong_byte(bytes, sent.data()), "identical");
}

// 1 is the first port; every other value, 2 or not, is the second.
TEST(PortSelection, OneIsTheFirstPortAndAnyOtherValueTheSecond) {
    // 257 has a low byte of 1, so it would pass for the first port if only that byte were
    // compared; -32768 is the lowest value the type holds.
    const struct {
        int16_t lpt;
        uint16_t data, status;
    } cases[] = {
        {1, LPT1_DATA, LPT1_STATUS},      {2, LPT2_DATA, LPT2_STATUS},
        {0, LPT2_DATA, LPT2_STATUS},      {-1, LPT2_DATA, LPT2_STATUS},
        {3, LPT2_DATA, LPT2_STATUS},      {257, LPT2_DATA, LPT2_STATUS},
        {-32768, LPT2_DATA, LPT2_STATUS},
    };
    uint8_t buffer[SAMPLE_BUFFER_SIZE];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lpt);
        RecordingPlatform platform;
        platform.receiver_levels = levels_for({0xF0, 0x0F});
        lpt_port = c.lpt;
        uint16_t length = 0;
        ASSERT_EQ(capture_samples(buffer, length), CaptureResult::captured);
        ASSERT_TRUE(transmit_samples(buffer, 2));
        // The port number outlives this test's platform, so it is put back once both calls are
        // done.
        lpt_port = 1;

        std::set<uint16_t> ports;
        for (const Event& e : platform.events) {
            if (e.kind == Event::read || e.kind == Event::write) ports.insert(e.port);
        }
        // A capture uses both registers of a port, so the set shows that neither call strayed to
        // the other port.
        EXPECT_EQ(ports, (std::set<uint16_t>{c.data, c.status}));
        EXPECT_EQ(platform.claims, (std::vector<uint16_t>{c.data, c.data}));
        // The capture writes twice, line up and line down; sending 2 bytes writes 16 levels and
        // the closing 0.
        EXPECT_EQ(platform.writes_to(c.data).size(), 2u + 16u + 1u);
    }
}

}  // namespace
