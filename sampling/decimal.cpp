/*
 * Turns decimal text of any length into integers: parse_decimal walks the text once and feeds each
 * digit to DecimalDigits, which keeps a wrapping magnitude and a sticky flag for having passed
 * 2^63. The sign is applied only at the end, giving both a clamped and a modular result. The
 * saturate functions narrow a clamped value further.
 */
#include "sampling/decimal.h"

#include <limits>

namespace {
constexpr uint64_t TWO_TO_63 = uint64_t{1} << 63;
}  // namespace

bool is_decimal_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void DecimalDigits::add(int digit) {
    const uint64_t d = static_cast<uint64_t>(digit);
    // Tested before the multiplication, which may wrap. With 922337203685477580 held, an 8 makes
    // exactly 2^63 and leaves the flag clear, while a 9 sets it.
    if (!beyond_ && magnitude_ > (TWO_TO_63 - d) / 10) beyond_ = true;
    // Wraps modulo 2^64 on purpose: low_bits keeps the exact value's low bits.
    magnitude_ = magnitude_ * 10 + d;
}

int64_t DecimalDigits::saturated(bool negative) const {
    if (negative) {
        // A magnitude of 2^63 does not fit a positive int64, so the minimum is returned without
        // negating.
        if (beyond_ || magnitude_ == TWO_TO_63) return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(magnitude_);
    }
    if (beyond_ || magnitude_ >= TWO_TO_63) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude_);
}

uint64_t DecimalDigits::low_bits(bool negative) const {
    // Two's complement negation modulo 2^64.
    return negative ? ~magnitude_ + 1 : magnitude_;
}

DecimalNumber parse_decimal(const char* text, size_t start, bool skip_space) {
    DecimalNumber number;
    size_t at = start;
    if (skip_space) {
        while (is_decimal_space(static_cast<unsigned char>(text[at]))) ++at;
    }
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    DecimalDigits digits;
    // The terminating null is no digit, so it ends the scan too.
    while (text[at] >= '0' && text[at] <= '9') {
        digits.add(text[at] - '0');
        number.found = true;
        ++at;
    }
    number.end = at;
    if (number.found) {
        number.saturated = digits.saturated(negative);
        number.low_bits = digits.low_bits(negative);
    }
    return number;
}

int32_t saturate_to_int32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int16_t saturate_to_int16(int64_t value) {
    if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(value);
}
