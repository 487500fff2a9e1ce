// Numbers in text, read with std::from_chars: the one reader of numbers of
// both programs, for the environment, the files of other tools and the
// command line. (quivox's own files keep their formatted-read rules:
// sampling/decimal.h.)
#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

// A whole number that is all of `text`: digits of `base` (10 or 16), no
// sign, blank or prefix. False for anything else or a value past T's range;
// `value` is then left as it was.
template <typename T>
bool parse_whole(std::string_view text, T& value, int base = 10) {
    // from_chars takes a minus sign for signed types: a whole number has none.
    if (text.empty() || text[0] == '-') return false;
    const char* const end = text.data() + text.size();
    T read{};
    const std::from_chars_result result = std::from_chars(text.data(), end, read, base);
    if (result.ec != std::errc() || result.ptr != end) return false;
    value = read;
    return true;
}

// The decimal whole number that `text` begins with, and in `used` how many
// characters it takes. False when `text` begins with no digit or the number
// is past T's range.
template <typename T>
bool parse_leading_whole(std::string_view text, T& value, size_t& used) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    T read{};
    const std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), read);
    if (result.ec != std::errc()) return false;
    value = read;
    used = size_t(result.ptr - text.data());
    return true;
}

// A plain decimal: digits with an optional fraction ("1673.5", "5000",
// ".5", "5."), no sign, exponent or blanks. A fraction too small for a
// double reads as 0; a number too large for one is refused.
bool parse_plain_decimal(std::string_view text, double& value);

// A number as strtod reads one that begins with a digit or a point: a
// decimal with an optional exponent ("2.5", "1e-3"), or after 0x a
// hexadecimal with an optional binary exponent ("0x1p3"). All of `text`
// must be the number. Too small for a double, it reads as 0; too large for
// one, it is refused.
bool parse_real(std::string_view text, double& value);
