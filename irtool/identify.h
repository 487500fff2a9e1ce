// Finding the frames of known protocols in a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "irtool/ir_signal.h"
#include "irtool/protocols.h"

// One piece of a frame for the picture: a bit ("0" or "1") or a part such as
// "header", "leader" or "stop". Microseconds from the signal's first mark.
struct FrameSymbol {
    uint64_t start_us;
    uint64_t end_us;
    std::string label;
};

struct IdentifiedFrame {
    FrameFields fields;
    size_t first_run = 0;   // index of the frame's first mark in durations_us
    size_t last_run = 0;    // index of its last mark
    uint64_t start_us = 0;  // from the signal's first mark; RC5 begins with a dark half bit
    uint64_t end_us = 0;    // the end of its last mark
    std::vector<FrameSymbol> symbols;
};

// Every frame of a known protocol, in the order they were sent. A frame
// counts only when each of its marks and spaces matches its nominal length
// (matches_duration), its check bits agree, and it ends the signal or is
// followed by a space longer than any inside it.
// `with_symbols` false leaves every frame's symbols empty, for reports that
// do not draw them.
std::vector<IdentifiedFrame> identify_frames(const IrSignal& signal, bool with_symbols = true);
