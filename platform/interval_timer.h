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
    // The count register at `now_ns`, in 16 bits (a full count of 65536
    // reads as 0).
    uint16_t count_at(double now_ns) const;

    // Until a program loads a count, the channel runs from a full count since
    // time 0, as the firmware of a PC leaves it.
    uint32_t initial_count_ = 65536;  // N, 1 to 65536
    double start_ns_ = 0;             // when counting from N began
    bool loading_high_ = false;       // the next count write is the high byte
    uint8_t pending_low_ = 0;         // the low byte of a count being loaded
    bool latched_ = false;            // a latched count waits to be read
    uint16_t latch_value_ = 0;
    bool read_high_next_ = false;  // the next read returns the high byte
};
