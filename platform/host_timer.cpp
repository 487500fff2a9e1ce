#include "platform/host_timer.h"

#include <time.h>

int64_t monotonic_raw_ns() {
    // The raw clock is not slewed by NTP, so a calibration taken now still
    // holds after the system clock has been adjusted. Served by the vDSO: no
    // system call, cheap enough to read inside the timed span.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

HostTimer::HostTimer() : origin_ns_(monotonic_raw_ns()) {}

double HostTimer::now_ns() const {
    // Relative to construction, so a double holds it to the nanosecond for
    // over a hundred days.
    return static_cast<double>(monotonic_raw_ns() - origin_ns_);
}
