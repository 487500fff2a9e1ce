// Reading decimal numbers out of text the way C's formatted reads do: white
// space skipped, an optional sign, the digits up to the first other character.
#pragma once

#include <cstddef>
#include <cstdint>

struct DecimalNumber {
    bool found = false;     // at least one digit was read
    int64_t saturated = 0;  // the value, held at the int64 range if beyond it
    uint64_t low_bits = 0;  // the exact value modulo 2^64, two's complement
    size_t end = 0;         // index of the first character not consumed
};

// Parses text[start..]; `skip_space` skips white space (blanks, tabs, line
// ends, vertical tab, form feed) first. Without digits, `found` is false and
// `end` is where the scan stopped: past the white space and a lone sign, as a
// formatted read leaves its input.
DecimalNumber parse_decimal(const char* text, size_t start = 0, bool skip_space = true);

// Holds a saturated value at the limits of a narrower type.
int32_t saturate_to_int32(int64_t value);
int16_t saturate_to_int16(int64_t value);

// The white space that a formatted read skips: blank, \t, \n, \v, \f, \r.
bool is_decimal_space(int c);

// Collects the digits of one number, one at a time, whatever their count:
// the exact magnitude modulo 2^64 and whether it went beyond 2^63.
class DecimalDigits {
public:
    void add(int digit);
    int64_t saturated(bool negative) const;
    uint64_t low_bits(bool negative) const;

private:
    uint64_t magnitude_ = 0;  // modulo 2^64
    bool beyond_ = false;     // the magnitude exceeds 2^63
};
