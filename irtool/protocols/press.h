// One press of a remote's button as `quivox-ir make` sends it: a protocol of
// the protocol file and its parameters, rendered as its intro, its repeat
// part as many times as the button is held, and its ending.
#pragma once

#include <string>
#include <vector>

#include "irtool/irp/database.h"
#include "irtool/signal/ir_signal.h"

struct FrameRequest {
    const irp::Protocol* protocol = nullptr;
    // As given; the protocol's defaults stand in for the others.
    std::vector<irp::NamedValue> parameters;
};

// The most repeats a press is rendered with: a held button of 1000 NEC
// repeats lasts nearly two minutes.
constexpr int MOST_REPEATS = 1000;

// The signal of a press: the intro, `repeats` copies of the repeat part and
// the ending, on the protocol's carrier (rounded to whole hertz), ending
// with its last mark. `repeats` < 0: none where the protocol has an intro,
// else one, so that a press sends at least one frame. False with `why`
// where the protocol is decode-only, a parameter is wrong, the press would
// send nothing, or its first frame would be one or two marks of a protocol
// whose frames have more (info reads such a frame as none).
bool render_press(const FrameRequest& request, int repeats, IrSignal& out, std::string& why);
