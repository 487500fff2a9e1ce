#include "irtool/signal/glitch_filter.h"

#include <algorithm>
#include <limits>

namespace {

bool is_short(const std::vector<uint32_t>& d, size_t k, GlitchLimits limits) {
    return d[k] < (k % 2 == 0 ? limits.shortest_mark_us : limits.shortest_space_us);
}

uint32_t clamped(uint64_t us) {
    return static_cast<uint32_t>(std::min<uint64_t>(us, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

FilteredRuns merge_glitches(const std::vector<uint32_t>& d, GlitchLimits limits) {
    FilteredRuns out;
    // The first and the last longer mark: what lies outside them is glitches
    // and the dark between them and the signal.
    size_t first = d.size(), last = d.size();
    for (size_t k = 0; k < d.size(); k += 2) {
        if (is_short(d, k, limits)) continue;
        if (first == d.size()) first = k;
        last = k;
    }
    if (first == d.size()) {
        // No longer mark at all: nothing to tell glitches by.
        out.durations_us = d;
        for (size_t n = 0; n <= d.size(); ++n) out.source.push_back(n);
        return out;
    }
    // Short marks after the last longer one go with the space before them;
    // a space alone that ends the signal stays.
    const size_t end = d.size() - last > 2 ? last + 1 : d.size();
    out.durations_us.reserve(end - first);
    out.source.reserve(end - first + 1);
    size_t k = first;
    while (k < end) {
        if (!is_short(d, k, limits)) {
            out.durations_us.push_back(d[k]);
            out.source.push_back(k);
            ++k;
            continue;
        }
        // A stretch of short runs from k; the longer run after it, if any.
        size_t after = k;
        while (after < end && is_short(d, after, limits)) ++after;
        uint64_t sum = 0;
        for (size_t n = k; n < after; ++n) sum += d[n];
        const bool between_one_kind = after < end && (after - k) % 2 == 1;
        if (!between_one_kind) {
            if (after < end && limits.between_kinds == GlitchOwner::earlier) {
                out.durations_us.back() = clamped(out.durations_us.back() + sum);
                k = after;
            } else if (after < end && limits.between_kinds == GlitchOwner::later) {
                out.durations_us.push_back(clamped(sum + d[after]));
                out.source.push_back(k);
                k = after + 1;
            } else {
                for (; k < after; ++k) {
                    out.durations_us.push_back(d[k]);
                    out.source.push_back(k);
                }
            }
            continue;
        }
        const uint32_t limit = k % 2 == 0 ? limits.shortest_mark_us : limits.shortest_space_us;
        if (sum >= limit) {
            // Long enough to be a run of the protocol: one run of its kind.
            out.durations_us.push_back(clamped(sum));
            out.source.push_back(k);
            k = after;
        } else {
            // Still too short: it and its two neighbours are one run.
            out.durations_us.back() = clamped(out.durations_us.back() + sum + d[after]);
            k = after + 1;
        }
    }
    out.source.push_back(end);
    return out;
}
