#include "sampling/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int64_t MAX64 = std::numeric_limits<int64_t>::max();
constexpr int64_t MIN64 = std::numeric_limits<int64_t>::min();

struct ParseCase {
    const char* text;
    size_t start;
    bool skip_space;
    bool found;
    int64_t saturated;
    uint64_t low_bits;
    size_t end;
};

TEST(ParseDecimal, FollowsTheFormattedReadRules) {
    const ParseCase cases[] = {
        {"42", 0, true, true, 42, 42, 2},
        {" \t\r\n\v\f42 rpm", 0, true, true, 42, 42, 8},
        {"+7", 0, true, true, 7, 7, 2},
        {"-7x", 0, true, true, -7, ~uint64_t{6}, 2},
        {"30000x", 0, true, true, 30000, 30000, 5},
        {"00000000000000000000000000012", 0, true, true, 12, 12, 29},
        {"SPEED = 25584", 7, true, true, 25584, 25584, 13},
        // No digits: nothing is found; a lone sign is passed over, as a
        // formatted read consumes it.
        {"", 0, true, false, 0, 0, 0},
        {"   ", 0, true, false, 0, 0, 3},
        {"abc", 0, true, false, 0, 0, 0},
        {"-", 0, true, false, 0, 0, 1},
        {" +x", 0, true, false, 0, 0, 2},
        {"- 5", 0, true, false, 0, 0, 1},
        {"--5", 0, true, false, 0, 0, 1},
        // Without skipping, leading white space ends the scan at once.
        {" 5", 0, false, false, 0, 0, 0},
        // The int64 limits, and beyond them: held at the limit, low bits exact.
        {"9223372036854775807", 0, true, true, MAX64, uint64_t{9223372036854775807u}, 19},
        {"9223372036854775808", 0, true, true, MAX64, uint64_t{1} << 63, 19},
        {"-9223372036854775808", 0, true, true, MIN64, uint64_t{1} << 63, 20},
        {"-9223372036854775809", 0, true, true, MIN64, (uint64_t{1} << 63) - 1, 20},
        {"18446744073709551617", 0, true, true, MAX64, 1, 20},
        {"4294967295", 0, true, true, 4294967295, 4294967295u, 10},
        {"100000000000000000000", 0, true, true, MAX64, 7766279631452241920u, 21},
        {"-100000000000000000000", 0, true, true, MIN64, 10680464442257309696u, 22},
        {"99999999999999999999999999999", 0, true, true, MAX64, 7886392056514347007u, 29},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" from " << c.start);
        const DecimalNumber n = parse_decimal(c.text, c.start, c.skip_space);
        EXPECT_EQ(n.found, c.found);
        EXPECT_EQ(n.saturated, c.saturated);
        EXPECT_EQ(n.low_bits, c.low_bits);
        EXPECT_EQ(n.end, c.end);
    }
}

TEST(Saturate, HoldsValuesAtTheNarrowerLimits) {
    const struct {
        int64_t value;
        int32_t as32;
        int16_t as16;
    } cases[] = {
        {0, 0, 0},
        {-5, -5, -5},
        {32767, 32767, 32767},
        {32768, 32768, 32767},
        {-32769, -32769, -32768},
        {2147483647, 2147483647, 32767},
        {2147483648, 2147483647, 32767},
        {-2147483649, -2147483647 - 1, -32768},
        {MAX64, 2147483647, 32767},
        {MIN64, -2147483647 - 1, -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(saturate_to_int32(c.value), c.as32);
        EXPECT_EQ(saturate_to_int16(c.value), c.as16);
    }
}

}  // namespace
