// The templates' shared pieces (templates.h), and whether input is clean.
#include <algorithm>
#include <cmath>

#include "irtool/analyze/templates.h"

namespace analyze {

namespace templates {

Pools pool_runs(const CaptureFrames& captures) {
    std::vector<double> marks;
    std::vector<double> spaces;
    for (const auto& frames : captures)
        for (const RawFrame& f : frames)
            for (size_t i = 0; i < f.runs.size(); ++i)
                (i % 2 == 0 ? marks : spaces).push_back(f.runs[i]);
    return {cluster_durations(marks), cluster_durations(spaces)};
}

Duration measured(const Timing& timing, double us, bool mark, int max_units) {
    Duration d;
    d.mark = mark;
    d.us = timing.corrected(us, mark);
    d.units = timing.units_of(us, mark, max_units);
    if (d.units > 0) d.us = d.units * timing.unit_us;
    return d;
}

Duration nominal(bool mark, int units, double unit_us) { return {mark, units * unit_us, units}; }

Timing settled(Timing t, bool clean) {
    if (!clean && t.unit_us >= 20) t.unit_us = std::round(t.unit_us);
    return t;
}

double level_tolerance(const Timing& timing) {
    return std::min(std::max(0.25 * timing.unit_us, 4 * timing.noise_us), 0.35 * timing.unit_us);
}

void push_item(FrameReading& fr, const Timing& timing, double us, bool mark) {
    ++fr.items;
    Element e;
    e.duration = measured(timing, us, mark);
    fr.frame.elements.push_back(e);
}

void push_bits(FrameReading& fr, int bits, int code) {
    if (bits == 0) return;
    if (!fr.frame.elements.empty()) {
        Element& last = fr.frame.elements.back();
        if (last.kind == Element::Kind::bits && last.code == code) {
            last.bits += bits;
            return;
        }
    }
    Element e;
    e.kind = Element::Kind::bits;
    e.bits = bits;
    e.code = code;
    fr.frame.elements.push_back(e);
}

void end_frame(FrameReading& fr, const RawFrame& raw, const Timing& timing, double swallowed) {
    fr.runs = raw.runs.size();
    fr.has_gap = raw.gap_us > 0;
    fr.length_us = raw.gap_us;
    for (double r : raw.runs) fr.length_us += r;
    if (fr.has_gap) {
        fr.frame.ending = Ending::gap;
        fr.frame.ending_us = std::max(0.0, timing.corrected(raw.gap_us, false) - swallowed);
    }
}

void total_up(Reading& r) {
    r.runs = r.data_runs = r.bits = 0;
    for (const auto& frames : r.captures)
        for (const FrameReading& f : frames) {
            r.runs += f.runs;
            r.data_runs += f.data_runs;
            r.bits += f.bits.size();
        }
}

std::string runs_read(const Reading& r) {
    return std::to_string(r.data_runs) + " of " + std::to_string(r.runs) + " runs read as " +
           std::to_string(r.bits) + " bits";
}

std::string count_text(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

double shortest_unit(const CaptureFrames& captures) {
    std::vector<double> runs;
    for (const auto& frames : captures)
        for (const RawFrame& f : frames) runs.insert(runs.end(), f.runs.begin(), f.runs.end());
    if (runs.empty()) return 0;
    std::sort(runs.begin(), runs.end());
    double low = runs[runs.size() / 10];
    double sum = 0;
    size_t count = 0;
    for (double r : runs)
        if (r >= 0.7 * low && r <= 1.4 * low) {
            sum += r;
            ++count;
        }
    return sum / double(count);
}

bool start_levels(const CaptureFrames& captures, Reading& r, bool& clean, double& unit) {
    r.summary = "no runs";
    Pools pools = pool_runs(captures);
    if (pools.marks.empty() || pools.spaces.empty()) return false;
    clean = clean_input(captures);
    unit = shortest_unit(captures);
    return true;
}

HalfRuns count_halves(const std::vector<double>& runs, double unit, double tolerance, int most,
                      bool widen) {
    HalfRuns h;
    for (double run : runs) {
        int k = nearest_units(run, unit);
        bool fits =
            k <= most && std::fabs(run - k * unit) <= tolerance * (widen && k > 2 ? 1.5 : 1.0);
        h.halves.push_back(fits ? k : 0);
    }
    return h;
}

}  // namespace templates

bool clean_input(const CaptureFrames& captures) {
    templates::Pools pools = templates::pool_runs(captures);
    for (const auto* classes : {&pools.marks, &pools.spaces})
        for (const DurationClass& c : *classes)
            if (c.count > 1 && c.high - c.low > 3) return false;
    return true;
}

}  // namespace analyze
