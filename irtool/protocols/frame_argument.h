// The frame `quivox-ir make` builds, written PROTOCOL:ADDRESS:COMMAND with
// an optional fourth field (the toggle bit of RC5 and RC6, the extended bits
// of Sony's 20-bit frame), the forms of the protocol table; or
// PROTOCOL:SCANCODE, the kernel's protocol name and scancode
// (irtool/protocols/scancodes.h).
#pragma once

#include <string>

#include "irtool/protocols/protocols.h"

// Parses `text` into `fields`. False, with `why`, when the protocol is
// unknown or a field is not a number within its protocol's width. Numbers
// are decimal or hexadecimal with 0x.
bool parse_frame_argument(const std::string& text, FrameFields& fields, std::string& why);
