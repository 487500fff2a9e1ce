// Reading decimal numbers out of text the way C's formatted reads do: white
// space skipped, an optional sign, the digits up to the first other character.
#pragma once

#include <cstddef>
#include <cstdint>

struct DecimalNumber {
    bool found = false;       // at least one digit was read
    int64_t saturated = 0;    // the value, held at the int64 range if beyond it
    uint64_t low_bits = 0;    // the exact value modulo 2^64, two's complement
    size_t end = 0;           // index of the first character not consumed
};

// Parses text[start..]; `skip_space` skips white space (blanks, tabs, line
// ends, vertical tab, form feed) first.
DecimalNumber parse_decimal(const char* text, size_t start = 0, bool skip_space = true);

// Holds a saturated value at the limits of a narrower type.
int32_t saturate_to_int32(int64_t value);
int16_t saturate_to_int16(int64_t value);
