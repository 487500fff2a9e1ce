#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition.
TEST(Rc5, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // start 1, field 1, toggle 1, address 10100, command 110101
        {"rc5:0x14:0x35:1",
         "+889 -889 +889 -889 +889 -889 +1778 -1778 +1778 -889 +889 -1778 +889 -889 +1778 -1778 "
         "+1778 -1778 +889"},
        // start, field 0 (command 0x45 >= 64), toggle 0, address 01010, 4 dark halves, 000101,
        // 100001
        {"rc5x_20:0xa4521",
         "+1778 -889 +889 -889 +889 -1778 +1778 -1778 +1778 -4445 +889 -889 +889 -889 +889 -1778 "
         "+1778 -1778 +889 -889 +1778 -889 +889 -889 +889 -889 +889 -1778 +889"},
        // start, second bit 1, toggle 0, address 101010, command 111100
        {"rc5_sz:0x2abc",
         "+889 -889 +1778 -1778 +1778 -1778 +1778 -1778 +1778 -1778 +889 -889 +889 -889 +889 -889 "
         "+1778 -889 +889"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Rc5, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+889 -889 +889 -889 +889 -889 +1778 -1778 +1778 -889 +889 -1778 +889 -889 +1778 -1778 "
         "+1778 -1778 +889",
         "RC5 address 0x14, command 0x35, toggle 1, scancode rc5:0x1435"},
        {"+1778 -889 +889 -889 +889 -1778 +1778 -1778 +1778 -4445 +889 -889 +889 -889 +889 -1778 "
         "+1778 -1778 +889 -889 +1778 -889 +889 -889 +889 -889 +889 -1778 +889",
         "RC5x 20-bit address 0x0A, command 0x45, more 33, toggle 0, scancode rc5x_20:0xa4521"},
        {"+889 -889 +1778 -1778 +1778 -1778 +1778 -1778 +1778 -1778 +889 -889 +889 -889 +889 -889 "
         "+1778 -889 +889",
         "RC5 Streamzap 15-bit address 0x2A, command 0x3C, second 1, toggle 0, scancode "
         "rc5_sz:0x2abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

}  // namespace
