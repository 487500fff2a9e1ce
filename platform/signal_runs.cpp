/*
 * Scans packed samples for changes of level to build ascending runs of light, whose successive
 * starts then give the median spacing.
 */
#include "platform/signal_runs.h"

#include <algorithm>

void find_light_runs(const uint8_t* samples, uint64_t count, std::vector<LightRun>& runs) {
    runs.clear();
    // Limited before the cast, so a larger count cannot wrap to a small one.
    const uint32_t taken = static_cast<uint32_t>(std::min(count, MAX_LIGHT_RUN_SAMPLES));
    bool light = false;
    uint32_t start = 0;
    // The first `bits` samples of one byte, at sample `base`.
    const auto edges = [&](uint32_t byte, uint32_t base, uint32_t bits) {
        for (uint32_t bit = 0; bit < bits; ++bit) {
            const bool lit = ((byte >> (7 - bit)) & 1) != 0;
            if (lit == light) continue;
            if (lit) {
                start = base + bit;
            } else {
                runs.push_back({start, base + bit});
            }
            light = lit;
        }
    };
    const uint32_t whole = taken / 8;
    for (uint32_t i = 0; i < whole; ++i) {
        const uint32_t byte = samples[i];
        // A byte wholly at the current level holds no edge, so an open run simply continues.
        if (byte == (light ? 0xFFu : 0x00u)) continue;
        edges(byte, i * 8, 8);
    }
    if (taken % 8 != 0) edges(samples[whole], whole * 8, taken % 8);
    // Light at the last sample still needs an end: bytes 0xFF, 0xF0 with count 10 give {0, 10}.
    if (light) runs.push_back({start, taken});
}

uint32_t median_run_spacing(const std::vector<LightRun>& runs) {
    if (runs.size() < 2) return 0;
    std::vector<uint32_t> spacings(runs.size() - 1);
    for (size_t k = 0; k + 1 < runs.size(); ++k) spacings[k] = runs[k + 1].start - runs[k].start;
    // Only the middle element needs its sorted place; of an even number the upper middle is taken,
    // so 26 and 28 give 28.
    std::nth_element(spacings.begin(), spacings.begin() + spacings.size() / 2, spacings.end());
    return spacings[spacings.size() / 2];
}
