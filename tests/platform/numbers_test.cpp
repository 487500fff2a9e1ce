/*
 * Exercises the number parsers with tables of accepted and refused strings. Each row parses into a
 * variable preset to a value that no accepted row yields, so a parser that reports success without
 * storing a result is caught. Whole and plain decimal results are compared with figures in the
 * tables, while real numbers are compared with what strtod makes of the same text.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TEST(ParseWhole, TakesDigitsOnlyWithinTheType) {
    const struct {
        const char* text;
        int base;
        bool ok;
        // Compared only when ok is true; the 0 in refused rows is a filler.
        uint32_t value;
    } cases[] = {
        {"38000", 10, true, 38000},
        {"0000038000", 10, true, 38000},
        {"4294967295", 10, true, 4294967295u},
        {"4294967296", 10, false, 0},
        {"1F", 16, true, 0x1F},
        {"ffff", 16, true, 0xFFFF},
        {"0x1F", 16, false, 0},  // the prefix is the caller's
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"+1", 10, false, 0},
        {" 1", 10, false, 0},
        {"1 ", 10, false, 0},
        {"12x", 10, false, 0},
        {"1F", 10, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t value = 7;
        EXPECT_EQ(parse_whole(c.text, value, c.base), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 7u) << c.text;  // a refusal leaves it
    }
    // The limit follows the destination type: 2147483648 would fit the uint32_t used above but is
    // one past the int32_t maximum.
    int32_t speed = 0;
    EXPECT_TRUE(parse_whole("2147483647", speed));
    EXPECT_FALSE(parse_whole("2147483648", speed));
    EXPECT_FALSE(parse_whole("-5", speed));  // from_chars would take it for a signed type

    // Parsing stops at the first non-digit, so used is 3, the index of the tab. At least one digit
    // must come first, and a number too big for the type is refused, not cut short.
    unsigned long base = 0;
    size_t used = 0;
    EXPECT_TRUE(parse_leading_whole(std::string_view("888\t0\n"), base, used));
    EXPECT_EQ(base, 888u);
    EXPECT_EQ(used, 3u);
    EXPECT_FALSE(parse_leading_whole(std::string_view(" 888"), base, used));
    EXPECT_FALSE(parse_leading_whole(std::string_view("99999999999999999999999"), base, used));
}

// What is taken reads as strtod reads it; what strtod reads only in part,
// or as an infinity, is refused; what is too small for a double is 0.
TEST(ParseReal, ReadsAsStrtodDoes) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"2.5", true},        {".5", true},     {"5.", true},         {"0", true},
        {"1e3", true},        {"1E+3", true},   {"1.5e-3", true},     {"0x10", true},
        {"0X1P3", true},      {"0x.8", true},   {"0x1.8p-1", true},   {"1e-400", true},
        {"0x1p-99999", true}, {"1e400", false}, {"0x1p99999", false}, {"", false},
        {".", false},         {"1e", false},    {"0x", false},        {"0x-1", false},
        {"0xg", false},       {"-1", false},    {"+1", false},        {" 1", false},
        {"inf", false},       {"nan", false},   {"1 ", false},        {"12x", false},
    };
    for (const auto& c : cases) {
        double value = -1;
        ASSERT_EQ(parse_real(c.text, value), c.ok) << c.text;
        if (c.ok) {
            // Equality is exact, so both must round to the same double: 0x1.8p-1 is 1.5 / 2 =
            // 0.75, and 1e-400 is 0 in both.
            EXPECT_EQ(value, std::strtod(c.text, nullptr)) << c.text;
        }
    }
}

TEST(ParsePlainDecimal, DigitsAndAFractionOnly) {
    const struct {
        // A std::string owns its text, which the two rows built from 400 zeros need: a pointer
        // into those temporaries would dangle once the table is initialized.
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {"1673.5", true, 1673.5},
        {"5000", true, 5000},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"0." + std::string(400, '0') + "1", true, 0},  // too small for a double
        {"1" + std::string(400, '0'), false, 0},        // too large for one
        {".", false, 0},
        {"", false, 0},
        {"1e3", false, 0},
        {"-1", false, 0},
        {"0x10", false, 0},
        {"1.5.", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1;
        ASSERT_EQ(parse_plain_decimal(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
