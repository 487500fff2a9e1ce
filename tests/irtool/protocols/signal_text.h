// Signals as text for the protocol tests: "+9024 -4512 +564 ..." (a mark
// with +, a space with -, microseconds), so that a failing comparison shows
// the signal; and signals made as `quivox-ir make` makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/protocols/identify.h"
#include "irtool/signal/ir_signal.h"

// An NEC frame of address 0x04 and command 0x08 as LIRC's remotes time it
// (9000 and 4500 us lead, 560 us marks, 560 and 1690 us spaces) at 38 kHz:
// what make wrote before the protocol file, and what the tests of formats,
// pictures and conversions take for a frame.
IrSignal nec_as_lirc_times_it();

std::vector<uint32_t> runs_of(const std::string& text);
std::string text_of(const std::vector<uint32_t>& runs);

// The signal of `quivox-ir make ARGUMENT --repeat REPEATS` (the words of
// `argument` split at blanks: "NEC1 D=4 F=8", "nec:0x408"; repeats < 0: as
// make gives without --repeat). A refusal fails the test that asked, and
// gives no runs.
IrSignal made_signal(const std::string& argument, int repeats = -1);

// Its runs as text, or "refused: WHY".
std::string made(const std::string& argument, int repeats = -1);

// Several presses one after another, each behind 100 ms of dark, on their
// carrier where they have one, else with none.
IrSignal presses(const std::vector<std::string>& arguments);

// What identification finds in the signal: each frame's name and kernel
// scancode ("NEC address 0x04, command 0x08, scancode nec:0x408"), "; "
// between frames; "none" when it finds none.
std::string identified(const IrSignal& signal);
std::string identified(const std::string& text);

// The protocol file's readings of the signal, one a reading
// ("NEC1 D=4,S=251,F=8"), "; " between them; "none".
std::string readings(const IrSignal& signal);
