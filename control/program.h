#pragma once

#include <cstdint>

// The whole program after the platform is up: loads the settings, then runs
// the menu (no arguments) or the command-line options. Returns the exit
// status: 0; 1 when a command-line playback failed; -1 after the usage
// text.
int run_quivox(int argc, char** argv);

// The value of "-speed": blanks and tabs skipped, an optional sign, the
// digits up to the first other character; the rest is ignored. No digits
// read as 0, and 0 becomes DEFAULT_SPEED_ENTERED. Held at the int32 range.
int32_t read_speed_argument(const char* text);
