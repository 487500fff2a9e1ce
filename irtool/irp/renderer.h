// A protocol's signal for its parameters: the intro, repeat and ending
// sequences in microseconds, each beginning with a mark. A sequence's leading
// gap (a bi-phase start bit's dark half) moves to its end, so that the
// sequence repeats as the protocol sends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/environment.h"
#include "irtool/irp/program.h"

namespace irp {

struct Rendering {
    std::vector<uint32_t> intro, repeat, ending;
    double carrier_hz = 0;
    int duty_percent = -1;  // -1: the protocol gives none
    // The persistent parameters (a toggle) as the next press takes them.
    std::vector<NamedValue> persistent;
};

// One symbol of a bitspec in a rendered part (0 intro, 1 repeat, 2 ending):
// where it lies, in microseconds from the part's first mark, and the bits
// it sends (`width` of them, the first sent highest).
struct RenderedSymbol {
    int part = 0;
    double start_us = 0, end_us = 0;
    uint64_t bits = 0;
    int width = 1;
};

// False with `why` ("F=300 lies outside 0..255", "no parameter D") when the
// parameters make no signal of the protocol. A parameter not given takes
// its default; one with no default must be given. `symbols`, where given,
// receives the symbols of the parts' own bitfields, for pictures that label
// them.
bool render(const Plan& plan, const std::vector<NamedValue>& parameters, Rendering& out,
            std::string& why, std::vector<RenderedSymbol>* symbols = nullptr);

// The parameters' values as given, with the defaults of those not given, in
// the order of the protocol's parameters; false with `why` as render.
bool complete_parameters(const Plan& plan, const std::vector<NamedValue>& given, Environment& env,
                         std::string& why);

}  // namespace irp
