#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition.
TEST(RcMm, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // header, then 2 bits a symbol: 00 01 00 10 00 11 01 00 01 01 01 10
        {"rc-mm-24:0x123456",
         "+417 -278 +167 -278 +167 -444 +167 -278 +167 -611 +167 -278 +167 -778 +167 -444 +167 "
         "-278 +167 -444 +167 -444 +167 -444 +167 -611 +167"},
        // 10 10 10 11 11 00
        {"rc-mm-12:0xabc",
         "+417 -278 +167 -611 +167 -611 +167 -611 +167 -778 +167 -778 +167 -278 +167"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(RcMm, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+417 -278 +167 -278 +167 -444 +167 -278 +167 -611 +167 -278 +167 -778 +167 -444 +167 "
         "-278 +167 -444 +167 -444 +167 -444 +167 -611 +167",
         "RC-MM 24-bit data 0x123456, scancode rc-mm-24:0x123456"},
        {"+417 -278 +167 -611 +167 -611 +167 -611 +167 -778 +167 -778 +167 -278 +167",
         "RC-MM 12-bit data 0xABC, scancode rc-mm-12:0xabc"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

}  // namespace
