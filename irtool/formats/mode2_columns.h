// The column form of LIRC's mode2 (mode2 -m), as people paste it, and the
// same columns with signed numbers (+N a mark, -N a space).
//
// mode2 -m prints each duration as " %8u", and starts a new line after a
// space longer than its gap (10000 us unless -g says otherwise, with an
// empty line after it) or after 6 durations. It counts what it expects:
// its output starts expecting a space (what a device reports before the
// first press), every new line expecting a mark, and the two alternate;
// a duration of the other kind is printed with "-pulse" or "-space" after
// it. (LIRC 0.10's tools/mode2.cpp; checked against Debian's mode2 with its
// file driver.) So the first line is read as mode2 starts, expecting a
// space, when it is that first line: a lone value followed by an empty line
// (the space before the press), or a line with a "-pulse" or "-space" mark;
// any other first line, a paste of the press alone, starts with a mark.
// mode2's own lines of text ("Using driver ...", "Warning: ...") and
// comments from '#' are passed over.
#pragma once

#include <string_view>

#include "irtool/formats/format.h"

// The row of the format table, read only. Reading gives the one signal,
// without carrier (mode2 prints none): runs of the same kind one after the
// other are joined, runs of 0 and the space before the first mark left out,
// each with a note.
extern const SignalFormat MODE2_COLUMNS_FORMAT;

// Whether every line of `content` that holds anything is numbers (unsigned,
// signed, or with mode2's "-pulse" and "-space"), mode2's own text or a
// comment, with at least one number not signed: a first word like "pulse",
// "space" or "carrier" is mode2's line form instead, words of signed
// numbers alone ir-ctl's, and four words of four hexadecimal digits that
// open with a Pronto type Pronto's (the table tries those first).
bool looks_like_mode2_columns(std::string_view content);
