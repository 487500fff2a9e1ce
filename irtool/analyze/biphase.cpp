// The bi-phase template: half bits from the shortest runs, in stretches
// after lead-ins, either polarity, with up to two double-width bits a
// stretch (RC6's toggle).
#include <algorithm>
#include <cmath>
#include <tuple>

#include "irtool/analyze/templates.h"

namespace analyze {

using namespace templates;

namespace {

struct Stretch {
    size_t first_run = 0;    // where its levels start
    size_t end_run = 0;      // the first run after it
    bool lone = false;       // the first half (a mark) stands alone before the bits
    bool borrow = false;     // the bits start with a half taken from the run before
    bool swallow = false;    // the last bit's other half merged into the run after
    size_t tail_halves = 0;  // halves of the run after that are the last bits' (a lead-in joined)
    std::vector<uint8_t> pairs;   // per bit: 1 when its first half is light
    std::vector<size_t> doubles;  // bits that take two units per half
};

// The longest stretch of bits from run `from` on, for each way of starting.
Stretch best_stretch(const std::vector<double>& runs, const HalfRuns& h, size_t from, double unit) {
    Stretch best;
    size_t best_runs = 0;
    size_t n = runs.size();
    // The bits start at one of the first runs of half bits (after a lead-in
    // of a few runs).
    size_t tried = 0;
    for (size_t j = from; j < n && tried < 4; ++j) {
        if (h.halves[j] == 0) continue;
        ++tried;
        bool mark = j % 2 == 0;
        for (int way = 0; way < 3; ++way) {
            bool lone = way == 1;
            bool borrow = way == 2;
            // Only the frame's first half can stand alone, a half bit's mark
            // or the first half of two.
            if (lone && (!mark || j != 0 || h.halves[j] > 2)) continue;
            // Borrowing: the bits start with the last half of the run before
            // (a lead-in's mark or space that the first half bit joined).
            if (borrow && (j == 0 || j <= from)) continue;
            if (borrow &&
                (h.halves[j - 1] == 1 || (h.halves[j - 1] == 0 && runs[j - 1] < 1.5 * unit)))
                continue;
            // The levels, and after how many of them each run ends.
            std::vector<uint8_t> levels;
            std::vector<size_t> run_end;  // levels consumed when run k ends
            if (borrow) levels.push_back((j - 1) % 2 == 0 ? light : dark);
            size_t k = j;
            for (; k < n && h.halves[k] > 0; ++k) {
                for (int c = 0; c < h.halves[k]; ++c) levels.push_back(k % 2 == 0 ? light : dark);
                run_end.push_back(levels.size());
            }
            size_t pos = lone ? 1 : 0;
            Stretch s;
            s.first_run = j;
            s.lone = lone;
            s.borrow = borrow;
            std::vector<size_t> ends;  // levels consumed after each bit
            while (pos + 1 < levels.size()) {
                if (levels[pos] != levels[pos + 1]) {
                    s.pairs.push_back(levels[pos]);
                    pos += 2;
                } else if (pos + 3 < levels.size() && levels[pos + 2] == levels[pos + 3] &&
                           levels[pos] != levels[pos + 2] && s.doubles.size() < 2) {
                    s.doubles.push_back(s.pairs.size());
                    s.pairs.push_back(levels[pos]);
                    pos += 4;
                } else {
                    break;
                }
                ends.push_back(pos);
            }
            // A last half whose other half merged into the long run after it
            // (the gap after a last light half, or a lead-in).
            bool at_end = pos + 1 == levels.size();
            if (at_end && ((k == n && levels[pos] == light) || (k < n && runs[k] >= 1.5 * unit))) {
                s.pairs.push_back(levels[pos]);
                s.swallow = true;
                pos += 1;
                ends.push_back(pos);
            }
            size_t runs_done = 0;
            // Stopped inside a long run (a lead-in the last bit's half joined):
            // the bits end there, and the rest of that run is a duration.
            if (pos < levels.size() && !s.swallow) {
                size_t r = 0;
                while (r < run_end.size() && run_end[r] <= pos) ++r;
                size_t start = r == 0 ? (borrow ? 1 : 0) : run_end[r - 1];
                if (r < run_end.size() && pos > start && run_end[r] - pos >= 2 &&
                    s.pairs.size() >= 2) {
                    s.tail_halves = pos - start;
                    s.end_run = j + r;
                    if (best.pairs.empty() || r > best_runs) {
                        best_runs = r;
                        best = s;
                    }
                    continue;
                }
            }
            // Back to the last bit that ends where a run ends.
            while (!ends.empty()) {
                auto hit = std::find(run_end.begin(), run_end.end(), ends.back());
                if (hit != run_end.end()) {
                    runs_done = size_t(hit - run_end.begin()) + 1;
                    break;
                }
                if (!s.doubles.empty() && s.doubles.back() + 1 == s.pairs.size())
                    s.doubles.pop_back();
                s.pairs.pop_back();
                ends.pop_back();
                s.swallow = false;
            }
            if (s.pairs.size() < 2) continue;
            s.end_run = j + runs_done;
            // The most runs; then the fewest double-width bits; then, at the
            // start of a frame, a lone first mark (the dark half of a first
            // bit cannot show after the gap), elsewhere none.
            bool at_start = from == 0 && j == 0;
            auto rank = [&](const Stretch& x, size_t done) {
                return std::make_tuple(done, -long(x.doubles.size()), x.lone == at_start,
                                       !x.borrow);
            };
            if (best.pairs.empty() || rank(s, runs_done) > rank(best, best_runs)) {
                best_runs = runs_done;
                best = s;
            }
        }
    }
    return best;
}

}  // namespace

Reading read_biphase(const CaptureFrames& captures) {
    Reading r;
    bool clean = false;
    double unit = 0;
    if (!start_levels(captures, r, clean, unit)) return r;
    Timing timing;
    timing.unit_us = unit;

    std::vector<std::vector<std::vector<Stretch>>> stretches;  // per capture, frame
    auto read_all = [&](double half, double tolerance) {
        stretches.clear();
        for (const auto& frames : captures) {
            std::vector<std::vector<Stretch>> per_frame;
            for (const RawFrame& raw : frames) {
                HalfRuns h = count_halves(raw.runs, half, tolerance, 4);
                std::vector<Stretch> found;
                size_t at = 0;
                while (at < raw.runs.size()) {
                    Stretch s = best_stretch(raw.runs, h, at, half);
                    if (s.pairs.empty()) break;
                    found.push_back(s);
                    at = s.end_run;
                }
                per_frame.push_back(std::move(found));
            }
            stretches.push_back(std::move(per_frame));
        }
    };
    read_all(unit, clean ? 2.0 : 0.3 * unit);
    std::vector<Observation> observations;
    size_t lone = 0, framed = 0;
    for (size_t c = 0; c < captures.size(); ++c)
        for (size_t f = 0; f < captures[c].size(); ++f) {
            const RawFrame& raw = captures[c][f];
            for (const Stretch& s : stretches[c][f])
                for (size_t k = s.first_run; k < s.end_run; ++k) {
                    int halves = nearest_units(raw.runs[k], unit);
                    observations.push_back({raw.runs[k], k % 2 == 0, halves});
                }
            if (!stretches[c][f].empty()) {
                ++framed;
                if (stretches[c][f][0].lone) ++lone;
            }
        }
    if (observations.empty()) {
        r.summary = "no runs of one or two half bits";
        return r;
    }
    timing = settled(fit_timing(observations), clean);
    read_all(timing.unit_us, clean ? 2.0 : level_tolerance(timing));
    // RC5's way: a lone mark, then bits whose 0 is a mark then a space;
    // otherwise (after a lead-in, as RC6) 0 is a space then a mark.
    bool zero_light_first = 2 * lone > framed;
    r.coding = zero_light_first ? Coding::biphase : Coding::biphase_inverted;
    r.unit_us = timing.unit_us;
    r.timing = timing;
    r.msb_first = true;
    double u = timing.unit_us;
    auto code_of = [&](int width) {
        BitCode code;
        std::vector<Duration> light_first = {nominal(true, width, u), nominal(false, width, u)};
        std::vector<Duration> dark_first = {nominal(false, width, u), nominal(true, width, u)};
        code.symbols = zero_light_first
                           ? std::vector<std::vector<Duration>>{light_first, dark_first}
                           : std::vector<std::vector<Duration>>{dark_first, light_first};
        return code;
    };
    r.bit_codes = {code_of(1), code_of(2)};
    bool any_double = false;

    for (size_t c = 0; c < captures.size(); ++c) {
        std::vector<FrameReading> readings;
        for (size_t f = 0; f < captures[c].size(); ++f) {
            const RawFrame& raw = captures[c][f];
            FrameReading fr;
            size_t at = 0;
            double carried = 0;  // half units taken from the next space
            double swallowed_by_gap = 0;
            for (const Stretch& s : stretches[c][f]) {
                for (; at < s.first_run; ++at) {
                    bool mark = at % 2 == 0;
                    double run = raw.runs[at] - carried;
                    carried = 0;
                    if (s.borrow && at + 1 == s.first_run) run -= u;
                    push_item(fr, timing, run, mark);
                }
                if (s.lone) {
                    Element e;
                    e.duration = nominal(true, 1, u);
                    fr.frame.elements.push_back(e);
                }
                size_t next_double = 0;
                int plain = 0;
                for (size_t b = 0; b < s.pairs.size(); ++b) {
                    bool light_first = s.pairs[b] == light;
                    fr.bits.push_back(light_first == zero_light_first ? 0 : 1);
                    if (next_double < s.doubles.size() && s.doubles[next_double] == b) {
                        push_bits(fr, plain, 0);
                        plain = 0;
                        push_bits(fr, 1, 1);
                        any_double = true;
                        ++next_double;
                    } else {
                        ++plain;
                    }
                }
                push_bits(fr, plain, 0);
                fr.data_runs += s.end_run - s.first_run;
                at = s.end_run;
                if (s.tail_halves > 0) carried = double(s.tail_halves) * u;
                if (s.swallow) {
                    if (at == raw.runs.size()) {
                        swallowed_by_gap = u;
                    } else {
                        carried = u;
                    }
                }
            }
            for (; at < raw.runs.size(); ++at) {
                double run = raw.runs[at] - carried;
                carried = 0;
                push_item(fr, timing, run, at % 2 == 0);
            }
            end_frame(fr, raw, timing, swallowed_by_gap);
            readings.push_back(std::move(fr));
        }
        r.captures.push_back(std::move(readings));
    }
    if (!any_double) r.bit_codes.pop_back();
    total_up(r);
    r.summary = "half bit " + std::to_string(int(std::lround(u))) + " us; " + runs_read(r);
    return r;
}

}  // namespace analyze
