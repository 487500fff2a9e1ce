#include "irtool/protocols/encoders.h"

#include <algorithm>
#include <numeric>

std::vector<uint32_t> encode_frame(const FrameFields& f) { return family_of(f.protocol).encode(f); }

void append_runs(IrSignal& signal, const std::vector<uint32_t>& runs, uint32_t gap_us) {
    if (runs.empty()) return;
    if (!signal.durations_us.empty()) signal.durations_us.push_back(gap_us);
    signal.durations_us.insert(signal.durations_us.end(), runs.begin(), runs.end());
}

IrSignal encode_signal(const std::vector<FrameFields>& frames) {
    IrSignal signal;
    if (frames.empty()) return signal;
    signal.carrier_hz = nominal_carrier_hz(frames.front().protocol);
    uint64_t previous_length = 0;
    for (const FrameFields& f : frames) {
        const std::vector<uint32_t> runs = encode_frame(f);
        const uint64_t period = nominal_frame_period_us(f.protocol);
        const uint32_t gap = static_cast<uint32_t>(
            std::max<uint64_t>(10000, period > previous_length ? period - previous_length : 0));
        append_runs(signal, runs, gap);
        previous_length = std::accumulate(runs.begin(), runs.end(), uint64_t{0});
    }
    return signal;
}
