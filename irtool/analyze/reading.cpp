#include "irtool/analyze/reading.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace analyze {

namespace {

// The classes of the marks and of the spaces inside frames (gaps apart).
struct Pools {
    std::vector<DurationClass> marks;
    std::vector<DurationClass> spaces;
};

Pools pool_runs(const CaptureFrames& captures) {
    std::vector<double> marks;
    std::vector<double> spaces;
    for (const auto& frames : captures)
        for (const RawFrame& f : frames)
            for (size_t i = 0; i < f.runs.size(); ++i)
                (i % 2 == 0 ? marks : spaces).push_back(f.runs[i]);
    return {cluster_durations(marks), cluster_durations(spaces)};
}

Duration measured(const Timing& timing, double us, bool mark, int max_units = 256) {
    Duration d;
    d.mark = mark;
    d.us = timing.corrected(us, mark);
    d.units = timing.units_of(us, mark, max_units);
    if (d.units > 0) d.us = d.units * timing.unit_us;
    return d;
}

Duration nominal(bool mark, int units, double unit_us) { return {mark, units * unit_us, units}; }

// A capture's unit to the microsecond: its scatter makes the fractions noise.
Timing settled(Timing t, bool clean) {
    if (!clean && t.unit_us >= 20) t.unit_us = std::round(t.unit_us);
    return t;
}

// How far a run of a capture may lie from a whole number of half bits or
// bit times: with the scatter, but never so far that any length of run
// would be one (noise read as levels of a small unit).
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

// The frame's ending: the gap as measured, less `swallowed` (the space of
// a last bit that merged into it).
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

// "64 of 67 runs read as 32 bits".
std::string runs_read(const Reading& r) {
    return std::to_string(r.data_runs) + " of " + std::to_string(r.runs) + " runs read as " +
           std::to_string(r.bits) + " bits";
}

std::string count_text(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- pulse pairs ---------------------------------------------------------

struct PairSymbols {
    int bits_per_symbol = 1;
    // Index of the symbol of (mark class, space class), -1 for none.
    std::map<std::pair<size_t, size_t>, int> of_pair;
    // The symbol a mark class alone tells, where the marks tell the symbols
    // apart (-1 otherwise): a last bit whose space merged into the gap.
    std::map<size_t, int> of_mark;
    std::vector<std::pair<double, double>> centers;  // per symbol: mark, space
    std::vector<std::pair<int, int>> units;          // per symbol, 0 0 without a unit
    double unit_us = 0;
};

// The unit all symbols' marks and spaces are whole numbers of (at least a
// twelfth of the shortest symbol, a sixteenth where the input is clean and
// so each fit exact); 0 when there is none. The symbols'
// lengths (mark and space together) decide, as a receiver's skew lengthens
// the one by what it takes from the other; of the units that fit, the one
// that needs the least skew, and the largest of those.
double pair_unit(const PairSymbols& s, bool clean) {
    double shortest = INFINITY;
    for (const auto& c : s.centers) shortest = std::min(shortest, c.first + c.second);
    double best = 0;
    double best_cost = INFINITY;
    for (int parts = 2; parts <= (clean ? 16 : 12); ++parts) {
        double unit = shortest / parts;
        bool fits = true;
        double skew = 0;
        std::vector<double> offsets;  // per symbol: its mark less its units
        for (const auto& c : s.centers) {
            double total = c.first + c.second;
            double k = std::round(total / unit);
            if (std::fabs(total - k * unit) > (clean ? 2.0 : 0.05 * total)) fits = false;
            double km = std::max(1.0, std::round(c.first / unit));
            double ks = std::max(1.0, std::round(c.second / unit));
            // Rendered durations are off their nominal lengths by a rounding.
            if (clean &&
                (std::fabs(c.first - km * unit) > 1.0 || std::fabs(c.second - ks * unit) > 1.0))
                fits = false;
            if (km + ks != k) fits = false;
            offsets.push_back(c.first - km * unit);
            skew += offsets.back() / double(s.centers.size());
        }
        // One skew for all symbols: a receiver lengthens every mark alike.
        double scatter = 0;
        for (double o : offsets) scatter = std::max(scatter, std::fabs(o - skew));
        if (!fits || std::fabs(skew) > 0.3 * unit || scatter > 0.15 * unit) continue;
        double cost = 0.5 * (std::fabs(skew) + scatter) / unit + 0.05 * parts;
        if (cost < best_cost) {
            best_cost = cost;
            best = unit;
        }
    }
    return best;
}

void decode_pairs(const CaptureFrames& captures, const Pools& pools, const PairSymbols& s,
                  const Timing& timing, bool clean, Reading& r) {
    const BitCode& code = r.bit_codes[0];
    r.captures.clear();
    for (const auto& frames : captures) {
        std::vector<FrameReading> readings;
        for (const RawFrame& raw : frames) {
            FrameReading fr;
            const auto& runs = raw.runs;
            size_t n = runs.size();
            double carried = 0;  // the space of a bit that merged into the next space
            size_t i = 0;
            double swallowed_by_gap = 0;
            auto symbol_at = [&](size_t at) {
                if (at + 1 >= n) return -1;
                auto found = s.of_pair.find(
                    {class_of(pools.marks, runs[at]), class_of(pools.spaces, runs[at + 1])});
                if (found != s.of_pair.end()) return found->second;
                // A capture's stray run in a class of its own: the symbol it
                // is nearest to, where it is near one only.
                if (clean) return -1;
                int best = -1;
                double best_off = INFINITY, second = INFINITY;
                for (size_t v = 0; v < code.symbols.size(); ++v) {
                    const auto& sym = code.symbols[v];
                    double off = std::max(
                        std::fabs(timing.corrected(runs[at], true) - sym[0].us) / sym[0].us,
                        std::fabs(timing.corrected(runs[at + 1], false) - sym[1].us) / sym[1].us);
                    if (off < best_off) {
                        second = best_off;
                        best_off = off;
                        best = int(v);
                    } else {
                        second = std::min(second, off);
                    }
                }
                return best_off <= 0.3 && best_off * 2 < second ? best : -1;
            };
            while (i < n) {
                if (i % 2 == 1) {  // a space after a bit that took part of it
                    push_item(fr, timing, runs[i] - carried, false);
                    carried = 0;
                    ++i;
                    continue;
                }
                std::vector<int> values;
                size_t j = i;
                for (int v; (v = symbol_at(j)) >= 0; j += 2) values.push_back(v);
                int tail = -1;
                if (j < n) {
                    auto found = s.of_mark.find(class_of(pools.marks, runs[j]));
                    if (found != s.of_mark.end()) {
                        double space = code.symbols[size_t(found->second)][1].us;
                        if (j + 1 == n || runs[j + 1] - space >= 0.5 * timing.unit_us)
                            tail = found->second;
                    }
                }
                size_t count = values.size() + (tail >= 0 ? 1 : 0);
                if (count >= 2) {
                    for (int v : values)
                        for (int b = s.bits_per_symbol - 1; b >= 0; --b)
                            fr.bits.push_back((v >> b) & 1);
                    if (tail >= 0) {
                        for (int b = s.bits_per_symbol - 1; b >= 0; --b)
                            fr.bits.push_back((tail >> b) & 1);
                        double space = code.symbols[size_t(tail)][1].us;
                        if (j + 1 == n) {
                            swallowed_by_gap = space;
                        } else {
                            carried = space;
                        }
                    }
                    push_bits(fr, int(count) * s.bits_per_symbol, 0);
                    fr.data_runs += values.size() * 2 + (tail >= 0 ? 1 : 0);
                    i = j + (tail >= 0 ? 1 : 0);
                    continue;
                }
                push_item(fr, timing, runs[i], true);
                ++i;
            }
            end_frame(fr, raw, timing, swallowed_by_gap);
            readings.push_back(std::move(fr));
        }
        r.captures.push_back(std::move(readings));
    }
    total_up(r);
}

// Reads the captures with the `count` most frequent pair kinds as symbols;
// false when there are not that many of like lengths.
bool try_pairs(const CaptureFrames& captures, const Pools& pools,
               const std::vector<std::pair<std::pair<size_t, size_t>, size_t>>& kinds, int count,
               bool clean, Reading& r) {
    // Symbols are of like lengths: a lead-in pair many times longer is not one.
    const double spread = count == 2 ? 3.0 : count == 4 ? 3.5 : 4.0;
    std::vector<std::pair<size_t, size_t>> chosen;
    double shortest = INFINITY;
    for (const auto& kind : kinds) {
        double total =
            pools.marks[kind.first.first].center + pools.spaces[kind.first.second].center;
        double low = std::min(shortest, total);
        bool fits = true;
        for (const auto& c : chosen) {
            double t = pools.marks[c.first].center + pools.spaces[c.second].center;
            if (std::max(t, total) > spread * low) fits = false;
        }
        if (!fits) continue;
        chosen.push_back(kind.first);
        shortest = low;
        if (int(chosen.size()) == count) break;
    }
    if (int(chosen.size()) < count) return false;
    std::sort(chosen.begin(), chosen.end(), [&](const auto& a, const auto& b) {
        double am = pools.marks[a.first].center, bm = pools.marks[b.first].center;
        if (am != bm) return am < bm;
        return pools.spaces[a.second].center < pools.spaces[b.second].center;
    });
    PairSymbols s;
    s.bits_per_symbol = count == 2 ? 1 : count == 4 ? 2 : 4;
    std::map<size_t, int> marks_seen;
    for (size_t v = 0; v < chosen.size(); ++v) {
        s.of_pair[chosen[v]] = int(v);
        s.centers.push_back(
            {pools.marks[chosen[v].first].center, pools.spaces[chosen[v].second].center});
        ++marks_seen[chosen[v].first];
    }
    if (marks_seen.size() > 1)
        for (size_t v = 0; v < chosen.size(); ++v)
            if (marks_seen[chosen[v].first] == 1) s.of_mark[chosen[v].first] = int(v);

    // The unit from the symbols' lengths, then fitted over every symbol run.
    double unit = pair_unit(s, clean);
    std::vector<Observation> observations;
    std::vector<std::pair<int, int>> units;
    for (const auto& c : s.centers) {
        if (unit > 0) {
            int total = nearest_units(c.first + c.second, unit);
            int mark = nearest_units(c.first, unit);
            int space = std::max(1, total - mark);
            units.push_back({mark, space});
        } else {
            units.push_back({0, 0});
        }
    }
    for (const auto& frames : captures)
        for (const RawFrame& f : frames)
            for (size_t i = 0; i + 1 < f.runs.size(); i += 2) {
                auto found = s.of_pair.find(
                    {class_of(pools.marks, f.runs[i]), class_of(pools.spaces, f.runs[i + 1])});
                if (found == s.of_pair.end()) continue;
                const auto& u = units[size_t(found->second)];
                if (unit > 0) {
                    observations.push_back({f.runs[i], true, u.first});
                    observations.push_back({f.runs[i + 1], false, u.second});
                } else {
                    observations.push_back({f.runs[i], true, 1});
                }
            }
    Timing timing = settled(fit_timing(observations), clean);
    if (unit <= 0) {
        // No unit: the shortest symbol mark is one, the rest in microseconds,
        // and the scatter is that of the runs about their classes' lengths.
        timing.unit_us = INFINITY;
        for (const auto& c : s.centers) timing.unit_us = std::min(timing.unit_us, c.first);
        timing.skew_us = 0;
        double squares = 0;
        size_t counted = 0;
        for (const auto& frames : captures)
            for (const RawFrame& f : frames)
                for (size_t i = 0; i < f.runs.size(); ++i) {
                    const auto& pool = i % 2 == 0 ? pools.marks : pools.spaces;
                    double off = f.runs[i] - pool[class_of(pool, f.runs[i])].center;
                    squares += off * off;
                    ++counted;
                }
        timing.noise_us = counted ? std::sqrt(squares / double(counted)) : 0;
    }
    r.unit_us = timing.unit_us;
    r.timing = timing;
    BitCode code;
    code.bits_per_symbol = s.bits_per_symbol;
    for (size_t v = 0; v < s.centers.size(); ++v) {
        if (unit > 0) {
            code.symbols.push_back({nominal(true, units[v].first, timing.unit_us),
                                    nominal(false, units[v].second, timing.unit_us)});
        } else {
            code.symbols.push_back({measured(timing, s.centers[v].first, true),
                                    measured(timing, s.centers[v].second, false)});
        }
    }
    r.bit_codes = {code};
    s.unit_us = timing.unit_us;
    if (count > 2) {
        r.coding = Coding::pulse_symbols;
        r.msb_first = true;
    } else {
        bool marks_alike = chosen[0].first == chosen[1].first;
        bool spaces_alike = chosen[0].second == chosen[1].second;
        r.coding = marks_alike    ? Coding::pulse_distance
                   : spaces_alike ? Coding::pulse_width
                                  : Coding::pulse_distance_width;
        r.msb_first = false;
    }
    decode_pairs(captures, pools, s, timing, clean, r);
    return true;
}

// ---- bi-phase --------------------------------------------------------------

// The length of the shortest runs, a first guess at a half bit or bit
// time: the mean of the runs near the tenth percentile, marks and spaces
// together (so the receiver's skew evens out), robust where scatter joins
// classes of like durations.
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

enum Level : uint8_t { dark = 0, light = 1 };

struct HalfRuns {
    std::vector<int> halves;  // per run: half bits, 0 where it is none of 1 to `most`
};

// Half bits (or bit times) per run; a run of three or four halves may lie
// half as far again from its length where `widen` (two halves' scatter).
// Where the bi-phase and serial readers start: whether the input is
// clean, and a first guess at the unit; false when there are not both
// marks and spaces to read.
bool start_levels(const CaptureFrames& captures, Reading& r, bool& clean, double& unit) {
    r.summary = "no runs";
    Pools pools = pool_runs(captures);
    if (pools.marks.empty() || pools.spaces.empty()) return false;
    clean = clean_input(captures);
    unit = shortest_unit(captures);
    return true;
}

HalfRuns count_halves(const std::vector<double>& runs, double unit, double tolerance, int most,
                      bool widen = true) {
    HalfRuns h;
    for (double run : runs) {
        int k = nearest_units(run, unit);
        bool fits =
            k <= most && std::fabs(run - k * unit) <= tolerance * (widen && k > 2 ? 1.5 : 1.0);
        h.halves.push_back(fits ? k : 0);
    }
    return h;
}

// One stretch of bi-phase bits in a frame.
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

bool clean_input(const CaptureFrames& captures) {
    Pools pools = pool_runs(captures);
    for (const auto* classes : {&pools.marks, &pools.spaces})
        for (const DurationClass& c : *classes)
            if (c.count > 1 && c.high - c.low > 3) return false;
    return true;
}

Reading read_pulse_pairs(const CaptureFrames& captures) {
    Reading best;
    best.summary = "no mark and space pairs";
    Pools pools = pool_runs(captures);
    std::map<std::pair<size_t, size_t>, size_t> counts;
    for (const auto& frames : captures)
        for (const RawFrame& f : frames)
            for (size_t i = 0; i + 1 < f.runs.size(); i += 2)
                ++counts[{class_of(pools.marks, f.runs[i]), class_of(pools.spaces, f.runs[i + 1])}];
    std::vector<std::pair<std::pair<size_t, size_t>, size_t>> kinds(counts.begin(), counts.end());
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    bool clean = clean_input(captures);
    bool found = false;
    for (int count : {2, 4, 16}) {
        Reading r;
        if (!try_pairs(captures, pools, kinds, count, clean, r)) continue;
        if (!found) {
            best = std::move(r);
            found = true;
            continue;
        }
        // More bits per symbol only where they explain much more.
        size_t gain = std::max<size_t>(4, best.runs / 5);
        if (r.data_runs >= best.data_runs + gain) best = std::move(r);
    }
    std::string kinds_text =
        count_text(kinds.size(), "kind of mark and space pair", "kinds of mark and space pair");
    if (!found) {
        best.summary = kinds_text + ", no 2, 4 or 16 of them of like lengths";
        return best;
    }
    best.summary = kinds_text + "; " + runs_read(best);
    return best;
}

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

Reading read_serial(const CaptureFrames& captures) {
    Reading r;
    bool clean = false;
    double unit = 0;
    if (!start_levels(captures, r, clean, unit)) return r;
    const int most = 16;  // bit times in one run: a byte of like bits and its stop bits
    std::vector<Observation> observations;
    for (const auto& frames : captures)
        for (const RawFrame& raw : frames) {
            HalfRuns h = count_halves(raw.runs, unit, clean ? 2.0 : 0.25 * unit, most, false);
            for (size_t k = 0; k < raw.runs.size(); ++k)
                if (h.halves[k] > 0) observations.push_back({raw.runs[k], k % 2 == 0, h.halves[k]});
        }
    if (observations.empty()) {
        r.summary = "no runs of whole bit times";
        return r;
    }
    Timing timing = settled(fit_timing(observations), clean);
    double u = timing.unit_us;
    r.unit_us = u;
    r.timing = timing;
    double tolerance = clean ? 2.0 : level_tolerance(timing);

    // Levels per frame (1 = light) from the first run of whole bit times to
    // the last of them, and the runs before and after.
    struct Levels {
        size_t first = 0, end = 0;
        std::vector<uint8_t> level;
        size_t padded = 0;  // dark levels taken from the gap
    };
    std::vector<std::vector<Levels>> levels;
    for (const auto& frames : captures) {
        std::vector<Levels> per_frame;
        for (const RawFrame& raw : frames) {
            HalfRuns h = count_halves(raw.runs, u, tolerance, most, false);
            Levels l;
            size_t k = 0;
            while (k < raw.runs.size() && (h.halves[k] == 0 || k % 2 == 1)) ++k;
            l.first = k;
            for (; k < raw.runs.size() && h.halves[k] > 0; ++k)
                for (int c = 0; c < h.halves[k]; ++c) l.level.push_back(k % 2 == 0 ? 1 : 0);
            // It ends on a mark: a space is not part of the levels.
            if (k % 2 == 0 && k > l.first) {
                --k;
                l.level.resize(l.level.size() - size_t(h.halves[k]));
            }
            l.end = k;
            per_frame.push_back(std::move(l));
        }
        levels.push_back(std::move(per_frame));
    }

    // Bytes as a UART frames them: a start bit (light), eight data bits,
    // at least one stop bit (dark) before the next start; the last byte's
    // dark bits run on into the gap. `stops` per byte but the last.
    auto uart = [](const std::vector<uint8_t>& level, std::vector<uint8_t>& data,
                   std::vector<int>& stops) {
        data.clear();
        stops.clear();
        size_t i = 0;
        while (i < level.size()) {
            if (level[i] != 1) return false;
            for (int b = 0; b < 8; ++b) {
                size_t at = i + 1 + size_t(b);
                data.push_back(at < level.size() ? uint8_t(1 - level[at]) : 1);
            }
            i += 9;
            if (i >= level.size()) break;
            int stop = 0;
            while (i < level.size() && level[i] == 0) {
                ++stop;
                ++i;
            }
            if (stop == 0 || i >= level.size()) return false;
            stops.push_back(stop);
        }
        return data.size() >= 16;
    };
    bool framed = true;
    for (const auto& per_frame : levels)
        for (const Levels& l : per_frame) {
            std::vector<uint8_t> data;
            std::vector<int> stops;
            if (!l.level.empty() && !uart(l.level, data, stops)) framed = false;
        }

    if (!framed) {
        // The dark levels at a frame's end run on into its gap: frames sent
        // alike are as long as the longest of them, with the gap to spare.
        std::vector<size_t> longest;
        for (const auto& per_frame : levels)
            for (size_t f = 0; f < per_frame.size(); ++f) {
                if (longest.size() <= f) longest.resize(f + 1, 0);
                longest[f] = std::max(longest[f], per_frame[f].level.size());
            }
        for (size_t c = 0; c < levels.size(); ++c)
            for (size_t f = 0; f < levels[c].size(); ++f) {
                Levels& l = levels[c][f];
                size_t missing = longest[f] - l.level.size();
                if (l.level.empty() || missing == 0 ||
                    captures[c][f].gap_us < double(missing + 1) * u)
                    continue;
                l.level.resize(longest[f], 0);
                l.padded = missing;
            }
    }
    r.coding = Coding::serial;
    r.msb_first = !framed;
    BitCode code;
    if (framed) {  // a UART's 0 is light
        code.symbols = {{nominal(true, 1, u)}, {nominal(false, 1, u)}};
    } else {
        code.symbols = {{nominal(false, 1, u)}, {nominal(true, 1, u)}};
    }
    r.bit_codes = {code};
    for (size_t c = 0; c < captures.size(); ++c) {
        std::vector<FrameReading> readings;
        for (size_t f = 0; f < captures[c].size(); ++f) {
            const RawFrame& raw = captures[c][f];
            const Levels& l = levels[c][f];
            FrameReading fr;
            double swallowed = 0;
            if (l.level.size() < 2) {
                for (size_t k = 0; k < raw.runs.size(); ++k)
                    push_item(fr, timing, raw.runs[k], k % 2 == 0);
                end_frame(fr, raw, timing, 0);
                readings.push_back(std::move(fr));
                continue;
            }
            for (size_t k = 0; k < l.first; ++k) push_item(fr, timing, raw.runs[k], k % 2 == 0);
            if (framed) {
                std::vector<uint8_t> data;
                std::vector<int> stops;
                uart(l.level, data, stops);
                for (size_t byte = 0; byte * 8 < data.size(); ++byte) {
                    Element start;
                    start.duration = nominal(true, 1, u);
                    fr.frame.elements.push_back(start);
                    push_bits(fr, 8, 0);
                    fr.bits.insert(fr.bits.end(), data.begin() + long(byte * 8),
                                   data.begin() + long(byte * 8 + 8));
                    if (byte < stops.size()) {
                        Element stop;
                        stop.duration = nominal(false, stops[byte], u);
                        fr.frame.elements.push_back(stop);
                    }
                }
                // The last byte's data bits after its last light one are in the gap.
                size_t sent = l.level.size();
                size_t last_start = sent;
                for (size_t i = 0, b = 0; i < sent; ++b) {
                    last_start = i;
                    i += 9;
                    if (b < stops.size()) i += size_t(stops[b]);
                }
                swallowed = double(last_start + 9 - sent) * u;
            } else {
                // A frame starts on a mark: its first level is always light,
                // a fixed mark before the bits.
                Element start;
                start.duration = nominal(true, 1, u);
                fr.frame.elements.push_back(start);
                fr.bits.assign(l.level.begin() + 1, l.level.end());
                push_bits(fr, int(fr.bits.size()), 0);
                swallowed = double(l.padded) * u;
            }
            fr.data_runs = l.end - l.first;
            for (size_t k = l.end; k < raw.runs.size(); ++k)
                push_item(fr, timing, raw.runs[k], k % 2 == 0);
            end_frame(fr, raw, timing, swallowed);
            readings.push_back(std::move(fr));
        }
        r.captures.push_back(std::move(readings));
    }
    total_up(r);
    r.summary = "bit time " + std::to_string(int(std::lround(u))) + " us" +
                (framed ? ", bytes framed as a UART" : "") + "; " + runs_read(r);
    return r;
}

}  // namespace analyze
