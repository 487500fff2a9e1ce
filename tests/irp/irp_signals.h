// Signals as text for the engine's tests: "+9024 -4512 +564 ..." (a mark
// with +, a gap with -, microseconds), and the public IRP database's own
// renderings in Pronto hex, so that a failing comparison shows the signal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/program.h"

std::vector<uint32_t> runs_of(const std::string& text);
std::string text_of(const std::vector<uint32_t>& runs);

// The durations of a Pronto code's intro (part 0) or repeat (part 1).
std::vector<uint32_t> pronto_part(const std::string& pronto, int part);

// True when `a` and `b` have as many runs and each pair differs by at most
// 3 % or 30 us: a Pronto code holds durations in whole carrier periods.
bool about_equal(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// The compiled protocol; a failure to parse or compile throws with the reason.
irp::Plan plan_of(const std::string& irp);

// Pulse distance written out: per character of `bits` ('0' or '1') a mark
// of `mark` and a gap of `zero` or `one`, as "+564 -564 +564 -1692".
std::string pulses(const std::string& bits, uint32_t mark, uint32_t zero, uint32_t one);

namespace irp {
struct Rendering;
}

// The signal of a press held for `repeats` repeats: intro, repeats, ending.
std::vector<uint32_t> held(const irp::Rendering& r, int repeats);
// A Pronto code's intro followed by `repeats` copies of its repeat.
std::vector<uint32_t> pronto_signal(const std::string& pronto, int repeats);
