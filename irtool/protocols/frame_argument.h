// The frame `quivox-ir make` builds, written in one of three ways:
//   PROTOCOL PARAMETER=VALUE...   a protocol of the file by its name or an
//                                 alias, and its parameters by the field's
//                                 names (NEC1 D=4 F=8; RC5 D=1 F=2 T=1);
//   PROTOCOL:SCANCODE             the kernel's protocol name and scancode
//                                 (nec:0x408), as irtool/protocols/scancodes.h
//                                 reads it;
//   PROTOCOL:ADDRESS:COMMAND      quivox-ir's older forms (nec:4:8,
//                                 rc5:1:2:1 with the toggle, sony20:1:2:3
//                                 with the extended bits), kept as they were.
// Numbers are decimal or hexadecimal with 0x.
#pragma once

#include <string>
#include <vector>

#include "irtool/irp/database.h"
#include "irtool/protocols/press.h"

// Parses `words` (the first names the protocol) into `request`. False, with
// `why`, when the protocol is unknown or a value is no number or not within
// its range.
bool parse_frame_arguments(const irp::Database& database, const std::vector<std::string>& words,
                           FrameRequest& request, std::string& why);

// The older forms' names, as the manual lists them: "nec, necx, nec32, ...".
std::vector<std::string> older_form_names();
