// Channel 0 of an 8254 programmable interval timer, as QUIVOX programs it,
// driven by a clock in nanoseconds that the backend supplies (virtual time on
// the simulated PC, the host's monotonic clock on real hardware).
#pragma once

#include <cstdint>

// The timer's input clock, in hertz.
constexpr double PIT_INPUT_HZ = 1193182.0;

class IntervalTimer {
public:
    // A byte written to the control port 0x43 at time `now_ns`.
    void write_control(uint8_t value, double now_ns);
    // A byte written to channel 0's port 0x40.
    void write_count(uint8_t value, double now_ns);
    // A byte read from port 0x40: the latched count if a latch is pending,
    // else the live count; low byte first, then high byte.
    uint8_t read_count(double now_ns);

private:
    uint16_t count_at(double now_ns) const;

    bool armed_ = false;            // counting
    bool loading_high_ = false;     // the next count write is the high byte
    uint32_t initial_count_ = 65536;
    uint16_t pending_low_ = 0;
    double start_ns_ = 0;           // when counting started
    bool latched_ = false;
    uint16_t latch_value_ = 0;
    bool read_high_next_ = false;   // the next read returns the high byte
};
