#include "platform/emitter_pulses.h"

#include <algorithm>
#include <cmath>

#include "platform/signal_runs.h"

namespace {

// The carrier's period in samples, median_run_spacing; 0 for none: a
// period longer than LIRC_LONGEST_CARRIER_PERIOD_NS is no IR carrier, so
// each run of light is a mark of its own.
uint64_t carrier_period_samples(const std::vector<LightRun>& runs, double sample_ns) {
    const uint64_t period = median_run_spacing(runs);
    return static_cast<double>(period) * sample_ns <= LIRC_LONGEST_CARRIER_PERIOD_NS ? period : 0;
}

}  // namespace

void emitter_samples_to_pulses(const uint8_t* samples, uint64_t count, double sample_ns,
                               LircPulses& pulses) {
    pulses.carrier_hz = 0;
    pulses.duty_percent = 0;
    pulses.durations_us.clear();
    static std::vector<LightRun> runs;
    find_light_runs(samples, count, runs);
    if (runs.empty()) return;
    const uint64_t period = carrier_period_samples(runs, sample_ns);

    // Marks: runs joined across dark gaps no longer than a period. The
    // carrier and duty cycle are measured over each mark's whole periods,
    // from its first light run's start to its last's.
    uint64_t cycles = 0;
    uint64_t cycle_samples = 0;
    uint64_t cycle_light = 0;
    const long double us_per_sample = static_cast<long double>(sample_ns) / 1000.0L;
    const uint64_t origin = runs[0].start;
    // Each edge at its own whole microsecond after the first, so that no
    // rounding adds up along the signal.
    const auto edge_us = [&](uint64_t sample) {
        return static_cast<uint64_t>(
            std::llround(static_cast<long double>(sample - origin) * us_per_sample));
    };
    uint64_t last_edge = 0;
    const auto add_duration = [&](uint64_t sample) {
        const uint64_t edge = edge_us(sample);
        // The device refuses 0; a run shorter than a microsecond lasts one.
        const uint64_t us = edge > last_edge ? edge - last_edge : 1;
        pulses.durations_us.push_back(static_cast<uint32_t>(std::min<uint64_t>(us, UINT32_MAX)));
        last_edge = std::max(edge, last_edge + 1);
    };
    size_t first = 0;
    while (first < runs.size()) {
        size_t last = first;
        uint64_t light = 0;
        while (last + 1 < runs.size() && runs[last + 1].start - runs[last].end <= period) {
            light += runs[last].end - runs[last].start;
            ++last;
        }
        if (last > first) {
            cycles += last - first;
            cycle_samples += runs[last].start - runs[first].start;
            cycle_light += light;
        }
        if (first != 0) add_duration(runs[first].start);  // the space before this mark
        add_duration(runs[last].end);
        first = last + 1;
    }
    if (cycles != 0 && cycle_samples != 0 && sample_ns > 0) {
        const long double seconds = static_cast<long double>(cycle_samples) * sample_ns * 1e-9L;
        pulses.carrier_hz = static_cast<uint32_t>(
            std::min<long double>(std::llround(static_cast<long double>(cycles) / seconds), 1e9L));
        const long double duty = 100.0L * static_cast<long double>(cycle_light) /
                                 static_cast<long double>(cycle_samples);
        pulses.duty_percent = static_cast<uint32_t>(
            std::min<long double>(std::max<long double>(std::llround(duty), 1), 99));
    }
}
