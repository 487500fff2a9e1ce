#include "irtool/signal/ir_signal.h"

#include <algorithm>

bool matches_duration(uint32_t actual_us, uint32_t nominal_us) {
    const uint64_t difference =
        actual_us > nominal_us ? actual_us - nominal_us : nominal_us - actual_us;
    // Within 25 % exactly: 4 * difference <= nominal, with no rounding of the quarter.
    return difference <= 100 || 4 * difference <= nominal_us;
}

bool matches_duration(uint32_t actual_us, uint32_t nominal_us, uint32_t margin_us) {
    const uint64_t difference =
        actual_us > nominal_us ? actual_us - nominal_us : nominal_us - actual_us;
    return difference < margin_us || matches_duration(actual_us, nominal_us);
}

uint32_t upper_match_bound(uint32_t nominal_us) {
    return nominal_us + std::max<uint32_t>(100, nominal_us / 4);
}

SignalStats signal_stats(const IrSignal& signal) {
    SignalStats stats;
    const std::vector<uint32_t>& d = signal.durations_us;
    for (size_t i = 0; i < d.size(); ++i) {
        stats.total_us += d[i];
        const bool mark = i % 2 == 0;
        uint32_t& count = mark ? stats.marks : stats.spaces;
        uint32_t& shortest = mark ? stats.shortest_mark_us : stats.shortest_space_us;
        uint32_t& longest = mark ? stats.longest_mark_us : stats.longest_space_us;
        if (count == 0 || d[i] < shortest) shortest = d[i];
        if (count == 0 || d[i] > longest) longest = d[i];
        ++count;
    }
    return stats;
}

std::vector<uint64_t> run_start_times(const IrSignal& signal) {
    const std::vector<uint32_t>& d = signal.durations_us;
    std::vector<uint64_t> times(d.size() + 1);
    uint64_t now = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        now += d[i];
        times[i + 1] = now;
    }
    return times;
}
