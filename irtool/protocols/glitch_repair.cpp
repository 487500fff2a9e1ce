#include "irtool/protocols/glitch_repair.h"

#include <algorithm>
#include <map>
#include <utility>

#include "irtool/irp/renderer.h"

namespace {

// Limits are rounded down to this, so that protocols of about the same
// timing share one filtered reading.
constexpr uint32_t LIMIT_STEP_US = 25;
// Below this a limit merges nothing that a receiver leaves.
constexpr uint32_t LEAST_LIMIT_US = 50;
// The most runs read at once in the second look, and how far the pieces of a
// longer stretch overlap (more than most frames have).
constexpr size_t MOST_PIECE_RUNS = 4096;
constexpr size_t PIECE_OVERLAP_RUNS = 1024;
// The noise a capture may begin with before its first frame's header.
constexpr size_t MOST_NOISE_MARKS = 2;
constexpr uint32_t SHORTEST_HEADER_US = 2000;
// The dark around a stray mark (merge_stray_marks).
constexpr uint32_t STRAY_DARK_US = 5000;
// The longest glitch merged: a receiver's spurious runs are shorter.
constexpr uint32_t MOST_LIMIT_US = 400;

uint32_t limit_of(uint32_t shortest) {
    const uint32_t two_thirds = uint32_t(uint64_t(shortest) * 2 / 3);
    return std::min(MOST_LIMIT_US, two_thirds / LIMIT_STEP_US * LIMIT_STEP_US);
}

bool overlaps(const irp::Reading& a, const irp::Reading& b) {
    return a.first_run <= b.last_run && b.first_run <= a.last_run;
}

size_t runs_of(const irp::Reading& r) { return r.last_run - r.first_run + 1; }

// The reading's runs counted in the signal as given.
irp::Reading mapped(irp::Reading r, const FilteredRuns& f) {
    r.first_run = f.source[r.first_run];
    r.last_run = f.source[r.last_run + 1] - 1;
    for (irp::PartSpan& span : r.parts) {
        span.first_run = f.source[span.first_run];
        span.last_run = f.source[span.last_run + 1] - 1;
    }
    return r;
}

// The stretches of the signal (runs [begin, end)) that hold marks no frame
// explains, each with the frames either side of it, so that a frame read
// there may take their runs too; a stretch begins at a frame's first mark
// (where a reading had its lead-in) or the signal's start.
std::vector<std::pair<size_t, size_t>> unexplained(const std::vector<irp::Frame>& frames,
                                                   size_t runs) {
    std::vector<std::pair<size_t, size_t>> windows;
    size_t next = 0;            // the first mark not yet explained
    size_t previous_first = 0;  // the first mark of the frame before it
    for (size_t n = 0; n <= frames.size(); ++n) {
        const size_t first = n < frames.size() ? frames[n].best.reading.first_run : runs;
        if (first > next) {
            const size_t end = n < frames.size() ? frames[n].best.reading.last_run + 2 : runs;
            const size_t begin = previous_first;
            if (!windows.empty() && begin < windows.back().second) {
                windows.back().second = std::min(runs, end);
            } else {
                windows.push_back({begin, std::min(runs, end)});
            }
        }
        if (n == frames.size()) break;
        previous_first = first;
        next = std::max(next, frames[n].best.reading.last_run + 2);
    }
    return windows;
}

// Whether the runs before mark `first` are noise that a capture began with:
// at most MOST_NOISE_MARKS marks, lasting less together than the header
// mark at `first`, itself a header's length. NoiseMidSample of
// IRremoteESP8266's issue 1042 begins with 482/1370 us of it before NEC's
// 9 ms header.
bool starts_after_noise(const std::vector<uint32_t>& d, size_t first) {
    if (first == 0) return true;
    if (first > 2 * MOST_NOISE_MARKS || first >= d.size() || d[first] < SHORTEST_HEADER_US) {
        return false;
    }
    uint64_t noise = 0;
    for (size_t k = 0; k < first; ++k) noise += d[k];
    return noise < d[first];
}

// A mark alone in the dark, at least STRAY_DARK_US of it either side (or
// the signal's end), and shorter than twice the group's mark limit: a
// spurious mark that a receiver stretched past the limit, most often in a
// frame's lead-out, where it would cut the lead-out short. It joins the
// dark around it; one at either end of the signal goes with its dark.
void merge_stray_marks(FilteredRuns& runs, const GlitchGroup& group) {
    const std::vector<uint32_t>& d = runs.durations_us;
    const uint32_t mark_limit = group.limits.shortest_mark_us;
    const uint64_t dark = STRAY_DARK_US;
    auto short_mark = [&](size_t k) { return d[k] < 2 * mark_limit; };
    auto dark_after = [&](size_t k) { return k + 1 >= d.size() || d[k + 1] >= dark; };
    struct Run {
        uint64_t us;
        size_t from, to;  // of the filtered runs
    };
    std::vector<Run> kept;
    kept.reserve(d.size());
    size_t k = 0;
    // At the start: the mark and the dark after it go.
    while (k + 2 < d.size() && short_mark(k) && dark_after(k)) k += 2;
    bool merged = k > 0;
    for (; k < d.size(); ++k) {
        const bool stray = k % 2 == 0 && !kept.empty() && kept.back().us >= dark &&
                           short_mark(k) && dark_after(k);
        merged = merged || stray;
        if (stray && k + 1 < d.size()) {
            // In the middle: the dark before, it and the dark after are one.
            kept.back().us += uint64_t(d[k]) + d[k + 1];
            kept.back().to = ++k;
            continue;
        }
        if (stray) {
            // At the end: it goes with the dark before it.
            kept.pop_back();
            break;
        }
        kept.push_back({d[k], k, k});
    }
    if (kept.empty() || !merged) return;
    std::vector<uint32_t> out;
    std::vector<size_t> source;
    out.reserve(kept.size());
    source.reserve(kept.size() + 1);
    for (const Run& r : kept) {
        out.push_back(uint32_t(std::min<uint64_t>(r.us, UINT32_MAX)));
        source.push_back(runs.source[r.from]);
    }
    source.push_back(runs.source[kept.back().to + 1]);
    runs.durations_us = std::move(out);
    runs.source = std::move(source);
}

struct Candidate {
    RepairedFrame frame;
};

// Identification's walk with the group's protocols alone: from each mark the
// reading that goes first, with the others of the same runs, then on from
// the mark after it.
std::vector<irp::Frame> identify_in_group(const irp::Database& database, const GlitchGroup& group,
                                          const std::vector<uint32_t>& d, double carrier_hz,
                                          irp::DecodeCache& cache) {
    std::vector<bool> only(database.size(), false);
    for (size_t index : group.protocols) only[index] = true;
    std::vector<irp::Frame> frames;
    size_t i = 0;
    while (i < d.size()) {
        std::vector<irp::Match> matches = database.read_at(d, carrier_hz, i, cache, &only);
        if (matches.empty()) {
            i += 2;
            continue;
        }
        irp::Frame frame;
        frame.best = std::move(matches[0]);
        for (size_t k = 1; k < matches.size(); ++k) {
            if (matches[k].reading.last_run == frame.best.reading.last_run) {
                frame.alternatives.push_back(std::move(matches[k]));
            }
        }
        i = frame.best.reading.last_run + 2;
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

std::vector<GlitchGroup> glitch_groups(const irp::Database& database) {
    std::map<std::pair<std::pair<uint32_t, uint32_t>, bool>, GlitchGroup> by_limits;
    for (size_t n = 0; n < database.size(); ++n) {
        // Any run of a protocol that counts its runs in units (<1|-1>: iMON,
        // GwtS, PCTV, Lutron) is some number of them, so noise with its short
        // runs merged reads as such a frame as often as a glitched frame does.
        const irp::RunBounds& bounds = database.run_bounds(n);
        if (bounds.one_sided || !bounds.rendered) continue;
        const uint32_t mark_limit = limit_of(bounds.shortest_mark_us),
                       space_limit = limit_of(bounds.shortest_space_us);
        if (mark_limit < LEAST_LIMIT_US && space_limit < LEAST_LIMIT_US) continue;
        // Protocols with spaces as long as the dark around a stray mark
        // (Zenith's 5.2 ms) keep their lone marks.
        const bool strays = bounds.longest_inner_space_us < STRAY_DARK_US;
        GlitchGroup& group = by_limits[{{mark_limit, space_limit}, strays}];
        group.limits = GlitchLimits{mark_limit, space_limit};
        group.protocols.push_back(n);
        group.merge_strays = strays;
    }
    std::vector<GlitchGroup> groups;
    for (auto& [limits, group] : by_limits) groups.push_back(std::move(group));
    return groups;
}

RepairedReading identify_with_repair(const irp::Database& database,
                                     const std::vector<uint32_t>& durations, double carrier_hz) {
    RepairedReading out;
    std::vector<irp::Frame> plain = database.identify(durations, carrier_hz);
    const std::vector<std::pair<size_t, size_t>> windows = unexplained(plain, durations.size());
    out.frames.reserve(plain.size());
    for (irp::Frame& f : plain) out.frames.push_back({std::move(f), -1, {}});
    if (windows.empty()) return out;

    // From the run bounds the database holds, so that nothing is compiled
    // but what the filtered runs' prefilter picks.
    const std::vector<GlitchGroup> groups = glitch_groups(database);
    std::vector<Candidate> candidates;
    irp::DecodeCache cache;
    // Long stretches are read in overlapping pieces, so that a second look
    // at a long capture of noise needs no more memory than a short one.
    std::vector<std::pair<size_t, size_t>> pieces;
    for (const auto& [begin, end] : windows) {
        for (size_t at = begin;; at += MOST_PIECE_RUNS - PIECE_OVERLAP_RUNS) {
            pieces.push_back({at, std::min(end, at + MOST_PIECE_RUNS)});
            if (at + MOST_PIECE_RUNS >= end) break;
        }
    }
    // A capture may begin with a little noise before its first header: the
    // first stretch is read from its second and third marks too, as if the
    // capture began there (see starts_after_noise).
    if (!windows.empty() && windows[0].first == 0) {
        for (size_t at = 2; at <= 2 * MOST_NOISE_MARKS && at < pieces[0].second; at += 2) {
            pieces.push_back({at, pieces[0].second});
        }
    }
    for (const auto& [begin, end] : pieces) {
        const std::vector<uint32_t> part(durations.begin() + long(begin),
                                         durations.begin() + long(end));
        for (const GlitchGroup& group : groups) {
            FilteredRuns previous;
            for (GlitchOwner owner :
                 {GlitchOwner::none, GlitchOwner::earlier, GlitchOwner::later}) {
                GlitchLimits limits = group.limits;
                limits.between_kinds = owner;
                FilteredRuns runs = merge_glitches(part, limits);
                if (group.merge_strays) merge_stray_marks(runs, group);
                if (runs.durations_us == part || runs.durations_us == previous.durations_us) continue;
                for (size_t& at : runs.source) at += begin;  // runs of the whole signal
                bool kept = false;
                for (irp::Frame& filtered :
                     identify_in_group(database, group, runs.durations_us, carrier_hz, cache)) {
                    // A frame at the start of a piece that does not begin
                    // the signal had no lead-in checked.
                    if (begin > 0 && filtered.best.reading.first_run == 0 &&
                        !starts_after_noise(durations, runs.source[0])) {
                        continue;
                    }
                    irp::Frame frame = filtered;
                    frame.best.reading = mapped(frame.best.reading, runs);
                    for (irp::Match& m : frame.alternatives) m.reading = mapped(m.reading, runs);
                    candidates.push_back(
                        {{std::move(frame), int(out.repairs.size()), std::move(filtered)}});
                    kept = true;
                }
                if (kept) {
                    out.repairs.push_back(runs);
                }
                previous = std::move(runs);
            }
        }
    }
    // The frames that explain the most runs first (of as many, the one of
    // the smaller limits and the earlier owner); each taken where it
    // explains more than the frames it overlaps together.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return runs_of(a.frame.frame.best.reading) >
                                runs_of(b.frame.frame.best.reading);
                     });
    for (Candidate& c : candidates) {
        const irp::Reading& r = c.frame.frame.best.reading;
        size_t overlapped = 0;
        for (const RepairedFrame& f : out.frames) {
            if (overlaps(f.frame.best.reading, r)) overlapped += runs_of(f.frame.best.reading);
        }
        if (runs_of(r) <= overlapped) continue;
        out.frames.erase(std::remove_if(out.frames.begin(), out.frames.end(),
                                        [&](const RepairedFrame& f) {
                                            return overlaps(f.frame.best.reading, r);
                                        }),
                         out.frames.end());
        out.frames.push_back(std::move(c.frame));
    }
    std::sort(out.frames.begin(), out.frames.end(),
              [](const RepairedFrame& a, const RepairedFrame& b) {
                  return a.frame.best.reading.first_run < b.frame.best.reading.first_run;
              });
    return out;
}
