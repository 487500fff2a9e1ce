// The one conversion from a floating-point result to an integer that the
// text sample code uses: toward zero, to 64 bits, of which each caller keeps
// the low 32 or 16 bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates `value` toward zero to a 64-bit integer. A value outside the
// 64-bit range (an infinity, say, from a rate or a carrier of 0) gives
// INT64_MIN, as the processor's own conversion does, whose low 32 and 16
// bits are 0; the conversion is never left undefined.
inline int64_t truncate_toward_zero(long double value) {
    constexpr long double LIMIT = 9223372036854775808.0L;  // 2^63
    if (!(value > -LIMIT && value < LIMIT)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The low 32 bits of the truncated value, as a signed 32-bit number.
inline int32_t truncate_to_int32(long double value) {
    return static_cast<int32_t>(static_cast<uint32_t>(truncate_toward_zero(value)));
}
