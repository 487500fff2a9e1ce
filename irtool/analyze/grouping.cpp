#include "irtool/analyze/grouping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace analyze {

namespace {

bool alike(const Duration& a, const Duration& b, const Timing& t) {
    if (a.mark != b.mark) return false;
    if (a.units > 0 && a.units == b.units) return true;
    return std::fabs(a.us - b.us) <= t.tolerance(std::max(a.us, b.us));
}

bool alike(const Frame& a, const Frame& b, const Timing& t) {
    if (a.elements.size() != b.elements.size()) return false;
    for (size_t i = 0; i < a.elements.size(); ++i) {
        const Element& x = a.elements[i];
        const Element& y = b.elements[i];
        if (x.kind != y.kind) return false;
        if (x.kind == Element::Kind::bits ? (x.bits != y.bits || x.code != y.code)
                                          : !alike(x.duration, y.duration, t))
            return false;
    }
    return true;
}

Shape shape_of(size_t capture, const std::vector<FrameReading>& frames, const Timing& t) {
    Shape shape;
    shape.capture = capture;
    auto identical = [&](size_t i, size_t j) {
        return frames[i].bits == frames[j].bits && alike(frames[i].frame, frames[j].frame, t);
    };
    // A frame held down repeats; one of the repeats misread (a receiver's
    // glitch) or cut short by the capture's end is left out: a frame unlike
    // its neighbours amid at least three alike, or a last frame unlike the
    // three alike before it. (A start and an end frame alike around one
    // data frame, as NRC17 sends them, are not such a run.)
    std::vector<size_t> kept;
    size_t n = frames.size();
    for (size_t i = 0; i < n; ++i) {
        bool between =
            i > 0 && i + 1 < n && identical(i - 1, i + 1) && !identical(i, i - 1) &&
            ((i >= 2 && identical(i - 2, i - 1)) || (i + 2 < n && identical(i + 1, i + 2)));
        bool cut_short = i >= 3 && i + 1 == n && identical(i - 3, i - 1) &&
                         identical(i - 2, i - 1) && !identical(i, i - 1);
        if (between || cut_short) {
            ++shape.dropped;
            continue;
        }
        kept.push_back(i);
    }
    size_t m = kept.size();
    size_t s = m == 0 ? 0 : m - 1;
    while (s > 0 && identical(kept[s - 1], kept[m - 1])) --s;
    bool earlier_data = false;
    for (size_t i = 0; i + 1 < m; ++i)
        if (!frames[kept[i]].bits.empty()) earlier_data = true;
    if (m >= 2 && m - s >= 2) {
        for (size_t i = 0; i < s; ++i) shape.instances.push_back({kept[i]});
        std::vector<size_t> repeats;
        for (size_t i = s; i < m; ++i) repeats.push_back(kept[i]);
        shape.instances.push_back(repeats);
        shape.repeat = frames[kept[m - 1]].bits.empty() && s > 0 ? Repeat::star : Repeat::plus;
    } else {
        for (size_t i = 0; i < m; ++i) shape.instances.push_back({kept[i]});
        if (m >= 2 && frames[kept[m - 1]].bits.empty() && earlier_data) shape.repeat = Repeat::star;
    }
    return shape;
}

// Whether two captures share their frames: the same, or one without the
// other's last frame where that is a repeat without bits (a ditto).
bool compatible(const Reading& r, const Shape& a, const Shape& b) {
    const Shape& longer = a.instances.size() >= b.instances.size() ? a : b;
    const Shape& shorter = a.instances.size() >= b.instances.size() ? b : a;
    size_t extra = longer.instances.size() - shorter.instances.size();
    if (extra > 1) return false;
    if (extra == 1 && (longer.repeat != Repeat::star)) return false;
    for (size_t f = 0; f < shorter.instances.size(); ++f)
        if (!alike(frame_of(r, a, f), frame_of(r, b, f), r.timing)) return false;
    return true;
}

// The rank of a template where two explain as much: pulse pairs of a bit,
// bi-phase, pairs of several bits, serial.
int template_rank(const Reading& r) {
    switch (r.coding) {
        case Coding::pulse_distance:
        case Coding::pulse_width:
        case Coding::pulse_distance_width: return 0;
        case Coding::biphase:
        case Coding::biphase_inverted: return 1;
        case Coding::pulse_symbols: return 2;
        case Coding::serial: return 3;
    }
    return 4;
}

// Pulse pairs of one and two units with bits from the frames' start: what
// a bi-phase signal without a lead-in can look like.
bool halves_only(const Reading& r) {
    for (const auto& symbol : r.bit_codes[0].symbols)
        for (const Duration& d : symbol)
            if (d.units != 1 && d.units != 2) return false;
    for (const auto& frames : r.captures)
        for (const FrameReading& f : frames)
            if (f.frame.elements.empty() || f.frame.elements[0].kind != Element::Kind::bits)
                return false;
    return true;
}

// The durations outside the coding in the largest group: the fewer, the
// simpler the reading.
size_t items_of(const Reading& r, const Grouping& g) {
    size_t items = 0;
    if (g.groups.empty()) return items;
    for (size_t c : g.groups[0])
        for (const FrameReading& f : r.captures[c]) items += f.items;
    return items;
}

// How well a template reads the signals: the coverage of its largest
// group, less where that group leaves signals out (a remote may send two
// kinds of frame, so only by half).
double score_of(const Reading& r, const Grouping& g) {
    if (g.groups.empty() || r.captures.empty()) return 0;
    double share = double(g.groups[0].size()) / double(r.captures.size());
    return group_coverage(r, g) * (0.5 + 0.5 * share);
}

// Whether the chosen template failed outright.
bool failed(const Reading& r) { return r.bit_codes.empty() || r.captures.empty(); }

}  // namespace

const Frame& frame_of(const Reading& r, const Shape& s, size_t f) {
    return r.captures[s.capture][s.instances[f][0]].frame;
}

Grouping group_captures(const Reading& r) {
    Grouping g;
    for (size_t c = 0; c < r.captures.size(); ++c)
        g.shapes.push_back(shape_of(c, r.captures[c], r.timing));
    for (size_t c = 0; c < g.shapes.size(); ++c) {
        if (g.shapes[c].instances.empty()) continue;
        bool placed = false;
        for (auto& group : g.groups) {
            if (compatible(r, g.shapes[group[0]], g.shapes[c])) {
                group.push_back(c);
                placed = true;
                break;
            }
        }
        if (!placed) g.groups.push_back({c});
    }
    std::stable_sort(g.groups.begin(), g.groups.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return g;
}

double group_coverage(const Reading& r, const Grouping& g) {
    if (g.groups.empty()) return 0;
    size_t data = 0, runs = 0;
    for (size_t c : g.groups[0])
        for (const auto& instances : g.shapes[c].instances) {
            const FrameReading& f = r.captures[c][instances[0]];
            data += f.data_runs;
            runs += f.runs;
        }
    return runs == 0 ? 0 : double(data) / double(runs);
}

size_t choose_reading(const std::vector<Reading>& readings,
                      const std::vector<Grouping>& groupings) {
    size_t chosen = SIZE_MAX;
    double best_score = -1;
    auto rank = [&](size_t k) {
        // Where bi-phase explains as much as pulse pairs of one and two
        // units, it is the likelier reading.
        if (template_rank(readings[k]) == 0 && halves_only(readings[k])) return 1.5;
        return double(template_rank(readings[k]));
    };
    for (size_t i = 0; i < readings.size(); ++i) {
        if (readings[i].coding == Coding::serial || failed(readings[i])) continue;
        double score = score_of(readings[i], groupings[i]);
        if (chosen == SIZE_MAX || score > best_score + 0.01) {
            chosen = i;
            best_score = score;
            continue;
        }
        bool tie = score >= best_score - 0.01;
        size_t items = items_of(readings[i], groupings[i]);
        size_t chosen_items = items_of(readings[chosen], groupings[chosen]);
        if (tie && (items < chosen_items || (items == chosen_items && rank(i) < rank(chosen)))) {
            chosen = i;
            best_score = score;
        }
    }
    bool plain_weak = chosen == SIZE_MAX ||
                      group_coverage(readings[chosen], groupings[chosen]) < 0.8 ||
                      2 * groupings[chosen].groups[0].size() < readings[chosen].captures.size();
    for (size_t i = 0; i < readings.size(); ++i) {
        if (readings[i].coding != Coding::serial || failed(readings[i])) continue;
        double score = score_of(readings[i], groupings[i]);
        if (plain_weak && score > best_score + 0.1) {
            chosen = i;
            best_score = score;
        }
    }
    return chosen;
}

}  // namespace analyze
