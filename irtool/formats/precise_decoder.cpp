#include "irtool/formats/precise_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/signal_runs.h"

namespace {

// A run of light samples: a pulse of the carrier, or a mark of a receiver
// that puts out the envelope alone.
using Pulse = LightRun;

// The pulses of one mark: pulses[first] to pulses[first + count - 1].
struct Mark {
    size_t first;
    size_t count;
};

// Carrier cycles from the first pulse start of a mark to its last.
bool carrier_like(const Mark& mark) { return mark.count >= 3; }

uint32_t microseconds(double samples, float rate) {
    const double us = std::round(samples / static_cast<double>(rate));
    return us <= 0 ? 0 : us >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(us);
}

// Marks and spaces as whole microseconds, as the text recording writes
// them: a run that rounds to 0 is no run, so the runs on either side of it
// are one, and a space before the first mark is more lead-in. Runs are
// joined in samples and each joined run is rounded once.
class RunFolder {
public:
    RunFolder(float rate, double lead_in) : rate_(rate), lead_in_(lead_in) {}
    void add(bool mark, double samples) {
        if (microseconds(samples, rate_) == 0) return;
        join_run(runs_, mark, samples, lead_in_);
    }
    void finish(PreciseCapture& out) const {
        out.lead_in_us = microseconds(lead_in_, rate_);
        for (const double samples : runs_) out.durations_us.push_back(microseconds(samples, rate_));
    }

private:
    float rate_;
    double lead_in_;            // samples
    std::vector<double> runs_;  // samples, mark first
};

}  // namespace

bool decode_capture_precisely(const uint8_t* samples, uint16_t length, float rate,
                              PreciseCapture& out, std::string& why) {
    out = PreciseCapture{};
    if (!(rate > 0) || !std::isfinite(rate)) {
        why = "no usable sample rate";
        return false;
    }
    std::vector<Pulse> pulses;
    find_light_runs(samples, uint64_t{length} * 8, pulses);
    if (pulses.size() < 3) {
        why = "no carrier-like marks";
        return false;
    }
    // Most pulses follow one another at the carrier's period: the median
    // spacing of their starts is the period to a sample or so.
    const double rough_period = static_cast<double>(median_run_spacing(pulses));
    if (rough_period < 2 || static_cast<double>(rate) * 1e6 / rough_period < MIN_CARRIER_LIKE_HZ) {
        why = "no carrier-like marks";
        return false;
    }

    // A dark stretch of more than two periods ends a mark: a carrier's dark
    // phase is less than one.
    std::vector<Mark> marks;
    marks.push_back({0, 1});
    for (size_t k = 1; k < pulses.size(); ++k) {
        if (pulses[k].start - pulses[k - 1].end > 2 * rough_period) {
            marks.push_back({k, 1});
        } else {
            ++marks.back().count;
        }
    }

    // The period from every measured mark's span of cycles: first one cycle
    // a pulse, then as many whole cycles as that period puts in the span, so
    // that a pulse lost to noise costs little.
    double span = 0, pulse_cycles = 0, light = 0;
    uint32_t full_pulses = 0;
    for (const Mark& mark : marks) {
        if (!carrier_like(mark)) continue;
        const size_t last = mark.first + mark.count - 1;
        span += pulses[last].start - pulses[mark.first].start;
        pulse_cycles += static_cast<double>(mark.count - 1);
        for (size_t k = mark.first; k < last; ++k) light += pulses[k].end - pulses[k].start;
        full_pulses += static_cast<uint32_t>(mark.count - 1);
        ++out.measured_marks;
    }
    if (out.measured_marks == 0) {
        why = "no carrier-like marks";
        return false;
    }
    const double pulse_period = span / pulse_cycles;
    double cycles = 0;
    for (const Mark& mark : marks) {
        if (!carrier_like(mark)) continue;
        const double s = pulses[mark.first + mark.count - 1].start - pulses[mark.first].start;
        cycles += std::max(1.0, std::round(s / pulse_period));
    }
    const double period = span / cycles;
    const double width = light / full_pulses;
    out.carrier_hz = static_cast<double>(rate) * 1e6 / period;
    out.duty_cycle = std::min(1.0, width / period);
    const double dark_phase = std::max(0.0, period - width);

    const double samples_end = static_cast<double>(length) * 8;
    std::vector<double> begins, ends;
    for (const Mark& mark : marks) {
        const Pulse& last = pulses[mark.first + mark.count - 1];
        double end = last.end;
        if (!carrier_like(mark)) {
            ++out.short_marks;
        } else if (end<samples_end&& static_cast<double>(last.end - last.start)> width - 1) {
            // A whole last pulse: the mark ended somewhere in the dark phase
            // after it. A pulse at least a sample short was cut by the end.
            end = std::min(samples_end, end + dark_phase / 2);
        }
        begins.push_back(pulses[mark.first].start);
        ends.push_back(end);
    }
    RunFolder runs(rate, begins.front());
    for (size_t m = 0; m < begins.size(); ++m) {
        const double next = m + 1 < begins.size() ? begins[m + 1] : samples_end;
        const double end = std::min(ends[m], next);
        runs.add(true, end - begins[m]);
        // Dark after the last mark that no mark could have ended in is
        // still the tail of its carrier, not a space.
        if (m + 1 < begins.size() || next - end > 2 * period) {
            runs.add(false, next - end);
        }
    }
    runs.finish(out);
    if (out.durations_us.empty()) {
        why = "no mark of a whole microsecond";
        return false;
    }
    return true;
}
