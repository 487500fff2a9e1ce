// Channel 0 of the interval timer as the speed measurement programs it:
// arming with 0x34, a count of two bytes, mode 2 counting, the latch and the
// alternating low and high bytes.

#include "platform/interval_timer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr double TICK_NS = 1e9 / PIT_INPUT_HZ;

// Arms the channel with initial count `n` (0 for 65536), the high byte
// written at `start_ns`.
void arm(IntervalTimer& timer, uint16_t n, double start_ns) {
    timer.write_control(0x34, start_ns - 200);
    timer.write_count(static_cast<uint8_t>(n & 0xFF), start_ns - 100);
    timer.write_count(static_cast<uint8_t>(n >> 8), start_ns);
}

uint16_t read_pair(IntervalTimer& timer, double low_ns, double high_ns) {
    const uint8_t low = timer.read_count(low_ns);
    const uint8_t high = timer.read_count(high_ns);
    return static_cast<uint16_t>(low | (high << 8));
}

// Latches at `ns` and reads both bytes later still.
uint16_t latched_count(IntervalTimer& timer, double ns) {
    timer.write_control(0x00, ns);
    return read_pair(timer, ns + 5000, ns + 9000);
}

TEST(IntervalTimer, CountsDownInModeTwoFromTheHighByteWrite) {
    struct Case {
        uint16_t n;      // as written; 0 stands for 65536
        uint64_t ticks;  // whole ticks since the high-byte write
        uint16_t count;  // N - (ticks mod N), in 16 bits
    };
    const Case cases[] = {
        {0, 0, 0},  // the full count 65536 shows as 0
        {0, 1, 65535},
        {0, 1599, 63937},  // one timing pass at the default access time
        {0, 65535, 1},
        {0, 65536, 0},  // back at the full count
        {0, 65537, 65535},
        {0, 65636, 65436},  // a pass of 65636 ticks wraps to 100 elapsed
        {100, 0, 100},
        {100, 99, 1},
        {100, 100, 100},
        {100, 250, 50},
        {1, 7, 1},  // a count of 1 never moves
        {0x1234, 0x100, 0x1134},
    };
    const double start = 1e6;
    for (const Case& c : cases) {
        IntervalTimer timer;
        arm(timer, c.n, start);
        // Half a tick past the k-th tick, far from any boundary.
        const double at = start + (static_cast<double>(c.ticks) + 0.5) * TICK_NS;
        EXPECT_EQ(latched_count(timer, at), c.count) << "N=" << c.n << " ticks=" << c.ticks;
    }
}

TEST(IntervalTimer, CountingStartsAtTheHighByteNotTheLowByteOrTheControlWord) {
    IntervalTimer timer;
    timer.write_control(0x34, 0);
    timer.write_count(0, 0);
    // A long pause between the two bytes is not counted.
    timer.write_count(0, 100 * TICK_NS);
    EXPECT_EQ(latched_count(timer, 100.5 * TICK_NS), 0);
    EXPECT_EQ(latched_count(timer, 101.5 * TICK_NS), 65535);
}

TEST(IntervalTimer, LatchFreezesTheCountUntilBothBytesAreRead) {
    IntervalTimer timer;
    arm(timer, 0, 0);
    timer.write_control(0x00, 10.5 * TICK_NS);  // count 65526
    // A second latch before the first is read leaves the first.
    timer.write_control(0x00, 20.5 * TICK_NS);
    EXPECT_EQ(timer.read_count(500 * TICK_NS), 65526 & 0xFF);
    EXPECT_EQ(timer.read_count(70000 * TICK_NS), 65526 >> 8);
    // Read out, the latch is gone: the next pair is live again, each byte
    // taken at its own read.
    const uint16_t live = read_pair(timer, 300.5 * TICK_NS, 300.7 * TICK_NS);
    EXPECT_EQ(live, 65536 - 300);
}

TEST(IntervalTimer, LiveReadsAlternateLowAndHighEachAtItsOwnTime) {
    IntervalTimer timer;
    arm(timer, 0x1234, 0);
    // Low byte at tick 0 (0x1234), high byte 0x100 ticks later (0x1134).
    EXPECT_EQ(timer.read_count(0.5 * TICK_NS), 0x34);
    EXPECT_EQ(timer.read_count(0x100 * TICK_NS + 0.5 * TICK_NS), 0x11);
    EXPECT_EQ(timer.read_count(0x200 * TICK_NS + 0.5 * TICK_NS), 0x34);  // 0x1034: low again
    // The high byte would be next, but a latch begins a fresh pair with the
    // low byte.
    EXPECT_EQ(latched_count(timer, 0x300 * TICK_NS + 0.5 * TICK_NS), 0x0F34);
    // So does arming: the first read after it is a low byte.
    timer.read_count(0x310 * TICK_NS);
    arm(timer, 0x0102, 0x400 * TICK_NS);
    EXPECT_EQ(read_pair(timer, 0x400 * TICK_NS + 1, 0x400 * TICK_NS + 2), 0x0102);
}

TEST(IntervalTimer, RearmingRestartsTheCount) {
    IntervalTimer timer;
    arm(timer, 0, 0);
    arm(timer, 0, 5000.25 * TICK_NS);
    EXPECT_EQ(latched_count(timer, 5010.5 * TICK_NS), 65526);
}

}  // namespace
