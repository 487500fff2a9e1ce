#include "platform/interval_timer.h"

#include <cmath>

namespace {

// Control words of channel 0 (bits 7-6 select the channel, 5-4 the access,
// 3-1 the mode). Mode 2 has two encodings, 010 and 110.
constexpr uint8_t CONTROL_LATCH_CHANNEL0 = 0x00;
constexpr uint8_t CONTROL_ARM_MODE2 = 0x34;
constexpr uint8_t CONTROL_ARM_MODE2_ALT = 0x3C;

}  // namespace

void IntervalTimer::write_control(uint8_t value, double now_ns) {
    if (value == CONTROL_LATCH_CHANNEL0) {
        // A second latch before the first has been read leaves the first.
        if (!latched_) {
            latched_ = true;
            latch_value_ = count_at(now_ns);
            read_high_next_ = false;
        }
    } else if (value == CONTROL_ARM_MODE2 || value == CONTROL_ARM_MODE2_ALT) {
        // The channel keeps its old count until the new one is loaded.
        loading_high_ = false;
        latched_ = false;
        read_high_next_ = false;
    }
    // Other channels, modes and the read-back command are not modelled.
}

void IntervalTimer::write_count(uint8_t value, double now_ns) {
    if (!loading_high_) {
        pending_low_ = value;
        loading_high_ = true;
        return;
    }
    loading_high_ = false;
    const uint32_t count =
        static_cast<uint32_t>(pending_low_) | (static_cast<uint32_t>(value) << 8);
    initial_count_ = count == 0 ? 65536 : count;
    // Counting starts with the write of the high byte.
    start_ns_ = now_ns;
}

uint8_t IntervalTimer::read_count(double now_ns) {
    const uint16_t count = latched_ ? latch_value_ : count_at(now_ns);
    const bool high = read_high_next_;
    read_high_next_ = !read_high_next_;
    if (high) {
        latched_ = false;  // both bytes of a latched count have been read
        return static_cast<uint8_t>(count >> 8);
    }
    return static_cast<uint8_t>(count & 0xFF);
}

uint16_t IntervalTimer::count_at(double now_ns) const {
    // Whole ticks of 1e9 / 1193182 ns since counting began, in extended
    // precision: the elapsed nanoseconds times ticks per nanosecond.
    const long double elapsed_ns = static_cast<long double>(now_ns) - start_ns_;
    uint64_t ticks = 0;
    if (elapsed_ns > 0) {
        ticks = static_cast<uint64_t>(
            std::floor(elapsed_ns * static_cast<long double>(PIT_INPUT_HZ) / 1e9L));
    }
    // Mode 2 counts N, N-1, ..., 1, then N again: after k ticks it shows
    // N - (k mod N), and the full count 65536 shows as 0 in 16 bits.
    const uint32_t count = initial_count_ - static_cast<uint32_t>(ticks % initial_count_);
    return static_cast<uint16_t>(count);  // deliberate: 65536 reads as 0
}
