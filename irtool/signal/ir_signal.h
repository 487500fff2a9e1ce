// The signal model of the companion tool: a carrier and the lengths of the
// marks and spaces in microseconds, mark first, then space, mark, ... .
#pragma once

#include <cstdint>
#include <vector>

struct IrSignal {
    // Hertz; 0 when the source gave none.
    uint32_t carrier_hz = 0;
    // Microseconds, mark first and alternating: even indices are marks (light),
    // odd indices spaces (dark).
    std::vector<uint32_t> durations_us;
};

// A duration matches its nominal value when it lies within 25 % or 100
// microseconds of it, whichever is wider, as remote-control receivers take it.
bool matches_duration(uint32_t actual_us, uint32_t nominal_us);
// matches_duration, or within the kernel decoder's `margin_us` of it (less
// than the margin off, as the kernel compares), where that is wider: the
// kernel takes half a protocol's unit either way for most durations.
bool matches_duration(uint32_t actual_us, uint32_t nominal_us, uint32_t margin_us);
// The longest duration that still matches `nominal_us`.
uint32_t upper_match_bound(uint32_t nominal_us);

struct SignalStats {
    uint32_t marks = 0;
    uint32_t spaces = 0;
    uint64_t total_us = 0;  // all marks and spaces together
    // Shortest and longest, in microseconds; 0 when there is none of the kind.
    uint32_t shortest_mark_us = 0;
    uint32_t longest_mark_us = 0;
    uint32_t shortest_space_us = 0;
    uint32_t longest_space_us = 0;
};

SignalStats signal_stats(const IrSignal& signal);

// The start of every run in microseconds from the first mark, and the end of
// the signal as the last element (durations_us.size() + 1 values).
std::vector<uint64_t> run_start_times(const IrSignal& signal);
