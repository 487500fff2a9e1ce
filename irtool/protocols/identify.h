// Finding the frames of known protocols in a signal: every family of the
// protocol table (irtool/protocols/) is tried at every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "irtool/protocols/protocols.h"
#include "irtool/signal/ir_signal.h"

// Every frame of a known protocol, in the order they were sent. A frame
// counts only when each of its marks and spaces matches its nominal length
// (matches_duration, or the kernel decoder's margin where wider), its check
// bits agree, and it ends the signal or is followed by a space longer than
// any inside it.
//
// Where several protocols read a frame at the same run, the one that
// explains the most runs wins, and between equals the one whose farthest-off
// run is the least off its own nominal duration (relatively): an RC6 frame
// that the kernel's wide Sony margins also take for Sony bits is RC6, whose
// nominal durations it matches exactly, and a short Sony frame whose runs
// RC5's margins of half a unit take is Sony, 20 % off, not RC5, 46 % off.
//
// `with_symbols` false leaves every frame's symbols empty, for reports that
// do not draw them.
std::vector<IdentifiedFrame> identify_frames(const IrSignal& signal, bool with_symbols = true);

// Where `family`'s decoder stopped on the frame that begins at run `first`,
// as "NEC: run 17 (space of 900 us): bit space is neither 0 nor 1"; empty
// when it reads a frame there.
std::string decode_stop_text(const IrSignal& signal, Protocol family, size_t first);
