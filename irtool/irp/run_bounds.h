// The extremes of a protocol's own runs, worked out from its renderings at
// its parameters' least and most: what a reader of bent signals needs to
// tell the protocol's runs from noise. A protocol file as the build prepares
// it holds them (prepared.h), so that asking costs no compiling.
#pragma once

#include <cstdint>

#include "irtool/irp/program.h"

namespace irp {

struct RunBounds {
    // Whether either rendering gave a signal; the rest is 0 where not.
    bool rendered = false;
    // The shortest mark and space of the intro, repeat and ending.
    uint32_t shortest_mark_us = 0, shortest_space_us = 0;
    // The longest space inside a frame: each part's lead-out, and the gaps
    // of 20 ms or more between the frames a part may hold (Sharp's frame and
    // its echo), left out.
    uint32_t longest_inner_space_us = 0;
    // Whether a bitspec sends a flash or a gap alone (<1|-1>): the protocol
    // counts its runs in units.
    bool one_sided = false;
};

RunBounds run_bounds(const Plan& plan);

}  // namespace irp
