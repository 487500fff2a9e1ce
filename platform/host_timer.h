// Channel 0 of the PC's interval timer, emulated from the host's raw
// monotonic clock (CLOCK_MONOTONIC_RAW): a program on Linux may not reprogram
// the real one. Same behaviour as the simulated PC's timer (arming with 0x34,
// mode 2 at 1,193,182 ticks a second, latch, low byte then high byte), but its
// time is the host's, so the speed measurement times the real loop.
#pragma once

#include <cstdint>

#include "platform/interval_timer.h"

class HostTimer {
public:
    // Time 0 is the moment of construction.
    HostTimer();

    // A byte written to the control port 0x43.
    void write_control(uint8_t value) { timer_.write_control(value, now_ns()); }
    // A byte written to channel 0's port 0x40.
    void write_count(uint8_t value) { timer_.write_count(value, now_ns()); }
    // A byte read from port 0x40.
    uint8_t read_count() { return timer_.read_count(now_ns()); }

    // Nanoseconds of CLOCK_MONOTONIC_RAW since construction.
    double now_ns() const;

private:
    int64_t origin_ns_;
    IntervalTimer timer_;
};

// Nanoseconds of CLOCK_MONOTONIC_RAW since an arbitrary origin (boot).
int64_t monotonic_raw_ns();
