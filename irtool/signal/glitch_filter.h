// Runs too short to be a protocol's own, as noise and receivers leave them
// in a signal: merged back into their neighbours before that protocol reads
// it, where that is safe.
//
// The rule: a stretch of consecutive runs each shorter than the protocol's
// shortest run of its kind is a glitch; between two longer runs of one kind
// it becomes one run of the other kind if it lasts as long as the shortest of
// those, and else joins its two neighbours into one run; before the first
// longer mark or after the last one it is dropped, with the dark that joins
// it to the signal; between a longer mark and a longer space either of the
// two may own its time, so it stays unless the caller names the owner (to
// try each and let the protocol's reading decide).
//
// Merging keeps every other edge where it was, so frames read in the
// filtered runs lie at the same times as in the signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Who takes a stretch of glitches between a longer mark and a longer space.
enum class GlitchOwner { none, earlier, later };

// Below these a run cannot be the protocol's (microseconds).
struct GlitchLimits {
    uint32_t shortest_mark_us;
    uint32_t shortest_space_us;
    GlitchOwner between_kinds = GlitchOwner::none;
};

struct FilteredRuns {
    std::vector<uint32_t> durations_us;  // mark first, as the signal's
    // Run n holds the signal's runs source[n] to source[n + 1] - 1
    // (durations_us.size() + 1 values).
    std::vector<size_t> source;
};

FilteredRuns merge_glitches(const std::vector<uint32_t>& durations_us, GlitchLimits limits);
