// Identification's second look at a signal that noise has bent: where marks
// remain that no frame explains, the signal is read again with each
// protocol's glitches merged back (irtool/signal/glitch_filter.h) and any
// mark shorter than twice its mark limit alone in 5 ms of dark either side
// merged into the dark (for protocols whose own spaces are all shorter), and a frame found so is taken where it explains more
// of the signal than the frames it overlaps.
//
// The rule: a frame read with the glitches merged counts only for a protocol
// whose own shortest runs set the limits (two thirds of its shortest nominal
// mark and space, 400 us at most) and that does not count its runs in units,
// and it replaces the frames of the plain reading that it overlaps only where
// it explains more of the signal's runs than they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "irtool/irp/database.h"
#include "irtool/signal/glitch_filter.h"

// The limits below which a run cannot be a protocol's, and the protocols
// (by index) that share them.
struct GlitchGroup {
    GlitchLimits limits;
    std::vector<size_t> protocols;
    // Whether a mark alone in 5 ms of dark either side is a stray: no space
    // inside their frames (lead-outs left out) is as long.
    bool merge_strays = true;
};

// Every protocol's limits, grouped: two thirds of the shortest mark and the
// shortest space of its renderings at its parameters' least and most
// (irp::RunBounds, which the database holds without compiling), rounded down
// to 25 us, and no more than 400 us. A protocol that counts its runs in units
// (<1|-1>), whose limits are both under 50 us, or that renders nothing at
// those parameters, is in no group.
std::vector<GlitchGroup> glitch_groups(const irp::Database& database);

// A frame of the signal: the engine's reading, with its runs counted in the
// signal as given; `repair` is -1 for the plain reading, else the index of
// the filtered runs it was read in.
struct RepairedFrame {
    irp::Frame frame;  // indices into the signal as given
    int repair = -1;
    // A repaired frame's reading with indices into the filtered runs; empty
    // for the plain reading.
    irp::Frame filtered;
};

struct RepairedReading {
    std::vector<RepairedFrame> frames;  // in signal order
    std::vector<FilteredRuns> repairs;
};

// The frames of a signal: the engine's identification, then the second look
// where marks remain unexplained, with the groups of glitch_groups(database).
// Safe from several threads at once, as the database is.
RepairedReading identify_with_repair(const irp::Database& database,
                                     const std::vector<uint32_t>& durations, double carrier_hz);
