// Global Caché's sendir command (iTach, GC-100, Flex), the form its database
// and its iLearn tool give codes in:
//   sendir,<module>:<connector>,<ID>,<frequency>,<repeat>,<offset>,<on1>,<off1>,...
// frequency in hertz (the devices take 15000 to 500000); on and off in
// periods of that carrier (1 to 65535 each), in pairs (fewer than 260);
// repeat the number of times the device sends the code (1 to 50), each
// time after the first from the pair at `offset` (1, 3, 5, ...: the place of
// its on value in the list, from 1) to the end. Sources: Global Caché's iTach
// API document, version 1.5 (sendir), the drivers' manuals of CommandFusion and
// Khimo quoting it. The compressed form some tools write (letters standing
// for pairs seen before) is not read.
#pragma once

#include <cstdint>
#include <string_view>

#include "irtool/formats/format.h"

// The carriers a sendir may give, in hertz.
constexpr uint32_t GLOBAL_CACHE_MIN_HZ = 15000;
constexpr uint32_t GLOBAL_CACHE_MAX_HZ = 500000;

// The row of the format table. Reading takes the one sendir of a file
// (blanks round its fields and a line end allowed): one sending of it, each
// duration rounded to whole microseconds; a repeat count above 1 is noted.
// Writing gives a sendir to connector 1:1, ID 1, sent once, with a line
// end: durations rounded to whole periods of the carrier, closed by an off
// of 100 ms when the signal ends on a mark; refused when the carrier is
// outside 15 to 500 kHz, a duration over 65535 periods, or the code more
// than 259 pairs.
extern const SignalFormat GLOBAL_CACHE_FORMAT;

// Whether `content` opens with "sendir,".
bool looks_like_global_cache(std::string_view content);
