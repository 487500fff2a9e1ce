#include "control/program.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ReadSpeedArgument, FollowsTheOptionRules) {
    struct Case {
        const char* text;
        int32_t speed;
    };
    const Case cases[] = {
        {"30000", 30000},
        {"30000x", 30000},
        {"-7", -7},
        {"+7", 7},
        {" \t 1234", 1234},
        // Only blanks and tabs are skipped before the number.
        {"\n1234", 25000},
        {"12 34", 12},
        // No digits read as 0, and 0 becomes 25000.
        {"0", 25000},
        {"-0", 25000},
        {"", 25000},
        {"abc", 25000},
        {"-", 25000},
        {"- 5", 25000},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        // Beyond 32 bits the value is held at the limits, never wrapped
        // (4294967296 would wrap to 0, 4294967297 to 1).
        {"2147483648", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"4294967297", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_speed_argument(c.text), c.speed) << '"' << c.text << '"';
    }
}
