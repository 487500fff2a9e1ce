#include "platform/host_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Ticks of 1,193,182 Hz in a span of the system's monotonic clock. The timer
// runs on the raw clock, which NTP may make differ from this one by up to
// 500 parts per million: the bounds allow 0.1 %.
double ticks_in(Clock::duration span) {
    return std::chrono::duration<double>(span).count() * PIT_INPUT_HZ;
}

// When an event happened: between two readings of the clock.
struct Moment {
    Clock::time_point before, after;
};

template <typename Action>
Moment timed(Action action) {
    Moment moment;
    moment.before = Clock::now();
    action();
    moment.after = Clock::now();
    return moment;
}

// Whole ticks from `start` to `end` that the timer may have counted.
struct TickRange {
    int64_t low, high;
};

TickRange ticks_between(const Moment& start, const Moment& end) {
    return {static_cast<int64_t>(std::floor(ticks_in(end.before - start.after) * 0.999)) - 1,
            static_cast<int64_t>(std::ceil(ticks_in(end.after - start.before) * 1.001)) + 1};
}

// Arms channel 0 in mode 2 with `count` (0 stands for 65536); counting
// starts with the high byte.
Moment arm(HostTimer& timer, uint16_t count) {
    timer.write_control(0x34);
    timer.write_count(static_cast<uint8_t>(count & 0xFF));
    return timed([&] { timer.write_count(static_cast<uint8_t>(count >> 8)); });
}

uint16_t read_pair(HostTimer& timer) {
    const uint8_t low = timer.read_count();
    const uint8_t high = timer.read_count();
    return static_cast<uint16_t>(low | (high << 8));
}

// True when some k in `range` gives `shown`, the N - (k mod N) of mode 2 in
// 16 bits.
bool count_fits(uint16_t shown, TickRange range, uint32_t initial) {
    for (int64_t k = std::max<int64_t>(range.low, 0); k <= range.high; ++k) {
        const uint32_t count = initial - static_cast<uint32_t>(k % initial);
        if (static_cast<uint16_t>(count) == shown) return true;
    }
    return false;
}

// The full count after a pause, latched as the speed measurement does:
// about 1.19 ticks a microsecond, and past 65536 ticks (54.9 ms) it wraps.
TEST(HostTimerTest, FullCountFallsAtTheTimerRateAndWraps) {
    for (int pause_ms : {1, 10, 40, 70}) {
        SCOPED_TRACE(testing::Message() << pause_ms << " ms");
        HostTimer timer;
        const Moment armed = arm(timer, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        const Moment latched = timed([&] { timer.write_control(0x00); });
        const uint16_t count = read_pair(timer);
        const TickRange range = ticks_between(armed, latched);
        EXPECT_TRUE(count_fits(count, range, 65536))
            << "count " << count << ", ticks " << range.low << " to " << range.high;
    }
}

TEST(HostTimerTest, LatchFreezesTheCountUntilBothBytesAreRead) {
    HostTimer timer;
    const Moment armed = arm(timer, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const Moment latched = timed([&] { timer.write_control(0x00); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint16_t frozen = read_pair(timer);
    EXPECT_TRUE(count_fits(frozen, ticks_between(armed, latched), 65536)) << frozen;
    // Both bytes read, the next latch takes the count of its own moment:
    // ten milliseconds on, about 11932 ticks lower.
    const Moment relatched = timed([&] { timer.write_control(0x00); });
    const uint16_t later = read_pair(timer);
    EXPECT_TRUE(count_fits(later, ticks_between(armed, relatched), 65536)) << later;
    EXPECT_GT(static_cast<uint16_t>(frozen - later), 11000);
}

// A short count wraps many times in a pause, each time from N again.
TEST(HostTimerTest, ShortCountRestartsFromItsInitialValue) {
    HostTimer timer;
    const uint16_t initial = 1000;  // 838 microseconds
    const Moment armed = arm(timer, initial);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const Moment latched = timed([&] { timer.write_control(0x00); });
    const uint16_t count = read_pair(timer);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, initial);
    EXPECT_TRUE(count_fits(count, ticks_between(armed, latched), initial)) << count;
}

TEST(HostTimerTest, ClockStartsAtConstructionAndRuns) {
    HostTimer timer;
    const double first = timer.now_ns();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double second = timer.now_ns();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1e9);
    EXPECT_GE(second - first, 1e6);
}

}  // namespace
