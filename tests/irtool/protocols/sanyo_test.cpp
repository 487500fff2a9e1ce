#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition: Aiwa of the protocol
// file (LC7461), a unit of 550 us.
TEST(Sanyo, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // address 0x123 in 13 bits, its complement, command 0x45, its complement
        {"sanyo:0x123:0x45",
         "+8800 -4400 +550 -1650 +550 -1650 +550 -550 +550 -550 +550 -550 +550 -1650 +550 -550 "
         "+550 -550 +550 -1650 +550 -550 +550 -550 +550 -550 +550 -550 +550 -550 +550 -550 +550 "
         "-1650 +550 -1650 +550 -1650 +550 -550 +550 -1650 +550 -1650 +550 -550 +550 -1650 +550 "
         "-1650 +550 -1650 +550 -1650 +550 -1650 +550 -550 +550 -1650 +550 -550 +550 -550 +550 "
         "-550 +550 -1650 +550 -550 +550 -550 +550 -1650 +550 -550 +550 -1650 +550 -1650 +550 "
         "-1650 +550 -550 +550 -1650 +550"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Sanyo, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+9000 -4500 +560 -1690 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -1690 +560 -560 "
         "+560 -560 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 +560 -560 +560 -560 +560 "
         "-1690 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 "
         "-1690 +560 -1690 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -560 +560 -560 +560 "
         "-560 +560 -1690 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 "
         "-1690 +560 -560 +560 -1690 +560",
         "Sanyo address 0x0123, command 0x45, scancode sanyo:0x12345"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

}  // namespace
