#include "irtool/formats/precise_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

// The carrier period, in samples, refined from the median spacing of the
// pulse starts: the mean of the spacings within a sample of it, which are
// the spacings of one cycle, whatever the sampling phase.
double one_cycle_spacing(const std::vector<Pulse>& pulses, double median) {
    double sum = 0;
    uint64_t count = 0;
    for (size_t k = 1; k < pulses.size(); ++k) {
        const double spacing = pulses[k].start - pulses[k - 1].start;
        if (std::fabs(spacing - median) > 1) continue;
        sum += spacing;
        ++count;
    }
    return count == 0 ? median : sum / static_cast<double>(count);
}

// Times in samples, where sample i is the read at time i: a read sees the
// light that has begun at or before it, so a pulse seen from sample s
// truly began in (s - 1, s], and one seen to end at s truly ended in
// (s - 1, s]. Where no more is known, the middle is the best guess.
constexpr double READ_LAG = 0.5;

// The pulses this many from either end of a mark place its ends: near
// enough for a clock that wanders, enough to see several sampling phases.
constexpr size_t PULSES_AT_AN_END = 16;

// A time known to lie in (low, high], in samples. Each sample seen at x
// that shows the time to lie in (x - 1, x] narrows it; on a wandering
// clock they may disagree, and then low > high, and their middle is the
// best there is.
struct Span {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    void narrow(double seen_at) {
        low = std::max(low, seen_at - 1);
        high = std::min(high, seen_at);
    }
    double middle() const { return (low + high) / 2; }
    double latest() const { return std::max(low, high); }
    double earliest() const { return std::min(low, high); }
};

// The carrier as the pulses of its marks show it, in samples: the cycle of
// each pulse in its mark, the period, the width of the light phase, and
// where cycle 0 of each mark began, as its first and as its last pulses
// place it.
struct CarrierGrid {
    std::vector<double> cycle;  // per pulse: cycles since its mark's first pulse
    double period = 0;
    double width = 0;
    std::vector<Span> by_first, by_last;  // per mark
};

// The cycles of each carrier-like mark's pulses: each spacing counts the
// whole cycles `rough` puts in it, so that a pulse lost to noise costs
// nothing.
std::vector<double> count_cycles(const std::vector<Pulse>& pulses, const std::vector<Mark>& marks,
                                 double rough) {
    std::vector<double> cycle(pulses.size(), 0);
    for (const Mark& mark : marks) {
        if (!carrier_like(mark)) continue;
        for (size_t k = mark.first + 1; k < mark.first + mark.count; ++k) {
            const double spacing = pulses[k].start - pulses[k - 1].start;
            cycle[k] = cycle[k - 1] + std::max(1.0, std::round(spacing / rough));
        }
    }
    return cycle;
}

// The period is the slope of pulse start against cycle, fitted over every
// measured mark at once with an intercept of its own each: every pulse
// counts, and a long mark, whose pulses pin the slope down best, counts
// most. The ends of the marks alone would not do: where the marks follow
// each other in whole samples, every mark begins on the same sampling
// phase and the error of its span is the same in each.
double fit_period(const std::vector<Pulse>& pulses, const std::vector<Mark>& marks,
                  const std::vector<double>& cycle, const std::vector<bool>& counts, double rough) {
    double sxy = 0, sxx = 0;
    for (const Mark& mark : marks) {
        if (!carrier_like(mark)) continue;
        const size_t end = mark.first + mark.count;
        double n = 0, mean_cycle = 0, mean_start = 0;
        for (size_t k = mark.first; k < end; ++k) {
            if (!counts[k]) continue;
            ++n;
            mean_cycle += cycle[k];
            mean_start += pulses[k].start;
        }
        if (n == 0) continue;
        mean_cycle /= n;
        mean_start /= n;
        for (size_t k = mark.first; k < end; ++k) {
            if (!counts[k]) continue;
            const double dc = cycle[k] - mean_cycle;
            sxx += dc * dc;
            sxy += dc * (pulses[k].start - mean_start);
        }
    }
    return sxx > 0 ? sxy / sxx : rough;
}

// The carrier's grid from the pulses `counts` names (those whose start was
// seen): the period, then the width of the light phase. A pulse's width
// in samples is out by up to a sample either way, and where the period is
// close to a whole number of samples the pulses of a mark all show the
// same error; but where a mark's cycle 0 began, and where its pulses
// ended past it, are each known to within a sample from every pulse of
// the mark, and closer for every sampling phase it passes through. Each
// mark gives the width as the middle of the one less the middle of the
// other, and counts for its pulses.
CarrierGrid fit_carrier(const std::vector<Pulse>& pulses, const std::vector<Mark>& marks,
                        double rough, const std::vector<bool>& counts) {
    CarrierGrid grid;
    grid.cycle = count_cycles(pulses, marks, rough);
    grid.period = fit_period(pulses, marks, grid.cycle, counts, rough);
    // Where cycle k of a mark would have begun, were its cycle 0 at 0.
    const auto on_grid = [&](size_t k) { return grid.cycle[k] * grid.period; };
    // A pulse seen to begin and to end: not the last of its mark, which the
    // mark's end may cut.
    const auto full = [&](const Mark& mark, size_t k) {
        return counts[k] && k + 1 < mark.first + mark.count;
    };

    double width_sum = 0;
    uint64_t full_pulses = 0;
    for (const Mark& mark : marks) {
        if (!carrier_like(mark)) continue;
        Span starts, ends;
        uint64_t n = 0;
        for (size_t k = mark.first; k < mark.first + mark.count; ++k) {
            if (!counts[k]) continue;
            starts.narrow(pulses[k].start - on_grid(k));
            if (!full(mark, k)) continue;
            ends.narrow(pulses[k].end - on_grid(k));
            ++n;
        }
        if (n == 0) continue;
        width_sum += static_cast<double>(n) * (ends.middle() - starts.middle());
        full_pulses += n;
    }
    if (full_pulses == 0) return grid;
    grid.width = width_sum / static_cast<double>(full_pulses);

    // Each end of each mark on its own: a start seen at x puts cycle 0 in
    // (x - 1, x] less the cycles before it, an end also less the width.
    grid.by_first.resize(marks.size());
    grid.by_last.resize(marks.size());
    const auto narrow_by = [&](Span& span, const Mark& mark, size_t k) {
        span.narrow(pulses[k].start - on_grid(k));
        if (full(mark, k)) span.narrow(pulses[k].end - grid.width - on_grid(k));
    };
    for (size_t m = 0; m < marks.size(); ++m) {
        const Mark& mark = marks[m];
        if (!carrier_like(mark)) continue;
        const size_t end = mark.first + mark.count;
        size_t taken = 0;
        for (size_t k = mark.first; k < end && taken < PULSES_AT_AN_END; ++k) {
            if (!counts[k]) continue;
            narrow_by(grid.by_first[m], mark, k);
            ++taken;
        }
        taken = 0;
        for (size_t k = end; k > mark.first && taken < PULSES_AT_AN_END; --k) {
            if (!counts[k - 1]) continue;
            narrow_by(grid.by_last[m], mark, k - 1);
            ++taken;
        }
    }
    return grid;
}

// Where a mark began, in samples: the start of the cycle that falls in
// (seen - 1, seen], the sample that first saw its light, as its first
// pulses place it; the middle of what both allow.
double mark_begin(const Span& start, double period, double seen) {
    const double shift = std::round((seen - READ_LAG - start.middle()) / period) * period;
    const double low = std::max(seen - 1, start.earliest() + shift);
    const double high = std::min(seen, start.latest() + shift);
    return low <= high ? (low + high) / 2 : std::clamp(start.middle() + shift, seen - 1, seen);
}

// Where a mark whose last pulse, of cycle `cycles`, was seen to end at
// sample `last_end` ended, in samples: the middle of what the samples
// allow. Either the mark's end cut that pulse, and then it ended in
// (last_end - 1, last_end]; or the pulse was whole, and the mark ended
// after its light and before the first read at which a next pulse would
// have been seen. The pulse was cut for certain only when, wherever its
// cycle began, it would have been seen to go on longer, by half a sample
// more than the grid may be off by: taken for cut, a whole pulse would put
// the end out by as much as a dark phase.
double mark_end(const Span& start, double cycles, const CarrierGrid& grid, double last_end) {
    const double whole_end = start.earliest() + cycles * grid.period + grid.width;
    if (whole_end > last_end + READ_LAG) return last_end - READ_LAG;
    const double next_seen = std::ceil(start.latest() + (cycles + 1) * grid.period);
    return (last_end - 1 + std::max(last_end, next_seen)) / 2;
}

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
    const double median = static_cast<double>(median_run_spacing(pulses));
    if (median < 2 || static_cast<double>(rate) * 1e6 / median < MIN_CARRIER_LIKE_HZ) {
        why = "no carrier-like marks";
        return false;
    }
    const double rough_period = one_cycle_spacing(pulses, median);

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
    for (const Mark& mark : marks) {
        if (carrier_like(mark)) ++out.measured_marks;
    }
    if (out.measured_marks == 0) {
        why = "no carrier-like marks";
        return false;
    }

    // A capture begins with the read after the one that first saw light,
    // which it does not keep: the first mark began in (-2, -1], unless the
    // samples begin with more dark than a carrier's (a file that is not a
    // capture, or one whose wait ended on noise). Light at sample 0 is then
    // a pulse cut short, whose start is no pulse start.
    const bool from_first_light = pulses.front().start <= 2 * rough_period;
    const double samples_end = static_cast<double>(length) * 8;
    std::vector<bool> start_seen(pulses.size(), true);
    start_seen[0] = pulses[0].start > 0;

    const CarrierGrid grid = fit_carrier(pulses, marks, rough_period, start_seen);
    if (!(grid.period >= 1) || !(grid.width > 0)) {
        why = "no carrier-like marks";
        return false;
    }
    out.carrier_hz = static_cast<double>(rate) * 1e6 / grid.period;
    out.duty_cycle = std::min(1.0, grid.width / grid.period);

    // Each mark from the start of its first cycle to where its last pulse
    // leaves its end, on the grid of its cycles; a mark too short for a
    // grid from its first to its last light sample.
    std::vector<double> begins, ends;
    for (size_t m = 0; m < marks.size(); ++m) {
        const Mark& mark = marks[m];
        const size_t last = mark.first + mark.count - 1;
        // Light was first seen at `seen`: the mark began in (seen - 1, seen].
        const double seen = m == 0 && from_first_light ? -1.0 : pulses[mark.first].start;
        double begin = seen - READ_LAG;
        double end = pulses[last].end - READ_LAG;
        if (!carrier_like(mark)) {
            ++out.short_marks;
        } else {
            begin = mark_begin(grid.by_first[m], grid.period, seen);
            if (pulses[last].end < samples_end) {
                end = mark_end(grid.by_last[m], grid.cycle[last], grid, pulses[last].end);
            }
        }
        begins.push_back(begin);
        ends.push_back(std::min(end, samples_end));
    }
    RunFolder runs(rate, std::max(0.0, begins.front()));
    for (size_t m = 0; m < begins.size(); ++m) {
        const double next = m + 1 < begins.size() ? begins[m + 1] : samples_end;
        const double end = std::min(ends[m], next);
        runs.add(true, end - begins[m]);
        // Dark after the last mark that no mark could have ended in is
        // still the tail of its carrier, not a space.
        if (m + 1 < begins.size() || next - end > 2 * grid.period) {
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
