// Signals built from the protocols' definitions: the nominal marks and
// spaces that a remote sends for a frame (each family's encoder in
// irtool/protocols/).
#pragma once

#include <cstdint>
#include <vector>

#include "irtool/protocols/protocols.h"
#include "irtool/signal/ir_signal.h"

// The runs of one frame in microseconds, mark first, ending with its last
// mark. Fields beyond a protocol's widths are cut to them.
std::vector<uint32_t> encode_frame(const FrameFields& fields);

// Appends `runs` (mark first) to `signal`, behind a space of `gap_us` unless
// the signal is still empty.
void append_runs(IrSignal& signal, const std::vector<uint32_t>& runs, uint32_t gap_us);

// The frames one after the other at their protocol's frame period (at least
// 10 ms of space between two), on the first frame's nominal carrier.
IrSignal encode_signal(const std::vector<FrameFields>& frames);
