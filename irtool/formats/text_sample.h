// quivox's text sample file: a CARRIER line and a "1:N uSec" or "0:N uSec"
// line per mark and space, read through quivox's own reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "irtool/formats/format.h"

extern const SignalFormat TEXT_SAMPLE_FORMAT;

// Whether the first `end` bytes hold a line as a text sample file has them:
// "CARRIER ..." at the start of a line, or a digit, a colon, blanks and a
// digit.
bool has_sample_line(const uint8_t* bytes, size_t end);

// Whether the lines of `text` end in CR alone (an old Mac's line ends):
// carriage returns and no line feed.
bool lines_end_in_cr_alone(std::string_view text);

// Reads a text sample file with read_pulse_table. Never fails: every line
// counts as the reader takes it.
void read_text_signal(std::FILE* file, LoadedSignal& out);

// `signal` in the text sample format, as the reader takes it back: a CARRIER
// line and one "1:N uSec" or "0:N uSec" line per run, each ending in CR LF.
std::string text_sample_lines(const IrSignal& signal);
