// The duration line of a text sample file: the level digit, a colon, the
// whole microseconds and " uSec", ended by CR LF: "1:560 uSec" for a mark,
// "0:560 uSec" for a space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textsamples/text_file.h"

// Room for the longest line, "1:-9223372036854775808 uSec" and its CR LF.
constexpr size_t DURATION_LINE_CHARS = 32;

// Formats the line of a run of `level` (1: mark, 0: space) that lasts `usec`
// microseconds into `line`, its CR LF included; returns its characters.
// Formatted by hand: a decoded capture of noise has a line every two samples.
inline size_t format_duration_line(int level, int64_t usec, char (&line)[DURATION_LINE_CHARS]) {
    size_t size = 0;
    line[size++] = static_cast<char>('0' + level);
    line[size++] = ':';
    uint64_t value = static_cast<uint64_t>(usec);
    if (usec < 0) {
        line[size++] = '-';
        value = 0 - value;
    }
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) line[size++] = digits[--count];
    std::memcpy(line + size, " uSec\r\n", 7);
    return size + 7;
}

// Writes that line to `out`.
inline void write_duration_line(TextWriter& out, int level, int64_t usec) {
    char line[DURATION_LINE_CHARS];
    out.write(line, format_duration_line(level, usec, line));
}
