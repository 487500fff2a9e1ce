#include "platform/numbers.h"

#include <algorithm>
#include <cmath>

namespace {

bool is_digit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Whether the number `text` (digits of 10 or, `hex`, 16 with an optional
// point, then an optional exponent of ten or of two) lies below 1. Only its
// order is reckoned: from_chars refuses a number as out of range only far
// from 1, too small or too large for a double.
bool below_one(std::string_view text, bool hex) {
    const size_t mark = text.find_first_of(hex ? "pP" : "eE");
    const std::string_view mantissa = text.substr(0, mark);
    long long exponent = 0;
    if (mark != std::string_view::npos) {
        size_t at = mark + 1;
        const bool negative = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        for (; at < text.size() && is_digit(text[at], false); ++at) {
            exponent = std::min(exponent * 10 + (text[at] - '0'), 1000000000LL);
        }
        if (negative) exponent = -exponent;
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return true;  // 0
    // Digits before the point from the first that is not 0; or, below 1,
    // as many less as there are zeros after the point before it.
    const long long order = first < point ? static_cast<long long>(point - first)
                                          : -static_cast<long long>(first - point - 1);
    return (hex ? 4 * order : order) + exponent <= 0;
}

// from_chars of a double in `format` over all of `text`: too small a
// number as 0, too large a one refused.
bool parse_double(std::string_view text, std::chars_format format, double& value) {
    const char* const end = text.data() + text.size();
    double read = 0;
    const std::from_chars_result result = std::from_chars(text.data(), end, read, format);
    if (result.ptr != end) return false;
    if (result.ec == std::errc::result_out_of_range) {
        if (!below_one(text, format == std::chars_format::hex)) return false;
        read = 0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = read;
    return true;
}

}  // namespace

bool parse_plain_decimal(std::string_view text, double& value) {
    size_t digits = 0, at = 0;
    while (at < text.size() && is_digit(text[at], false)) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at], false)) ++at, ++digits;
    }
    if (digits == 0 || at != text.size()) return false;
    return parse_double(text, std::chars_format::fixed, value);
}

bool parse_real(std::string_view text, double& value) {
    if (text.empty() || !(text[0] == '.' || is_digit(text[0], false))) return false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view rest = text.substr(2);
        // strtod takes 0x only before a hexadecimal digit or a point.
        if (!(rest[0] == '.' || is_digit(rest[0], true))) return false;
        return parse_double(rest, std::chars_format::hex, value) && std::isfinite(value);
    }
    return parse_double(text, std::chars_format::general, value) && std::isfinite(value);
}
