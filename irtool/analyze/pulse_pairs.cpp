// The pulse pair template: bits as pairs of a mark and a space, the 2, 4 or
// 16 most frequent kinds of like length being the symbols (pulse distance,
// pulse width, both, several bits a pair).
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "irtool/analyze/templates.h"

namespace analyze {

using namespace templates;

namespace {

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

}  // namespace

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

}  // namespace analyze
