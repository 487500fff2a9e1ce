#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition: NECx2 of the protocol
// file, a unit of 564 us (8 for the lead mark and the lead space).
TEST(Samsung, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // address 0x07 twice, command 0x02, its complement 0xFD
        {"samsung:0x07:0x02",
         "+4512 -4512 +564 -1692 +564 -1692 +564 -1692 +564 -564 +564 -564 +564 -564 +564 -564 "
         "+564 -564 +564 -1692 +564 -1692 +564 -1692 +564 -564 +564 -564 +564 -564 +564 -564 +564 "
         "-564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -564 +564 -564 +564 -564 +564 -564 "
         "+564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -1692 +564 -1692 +564 -1692 +564 -1692 "
         "+564"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Samsung, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+4500 -4500 +560 -1690 +560 -1690 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 "
         "+560 -560 +560 -1690 +560 -1690 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 +560 "
         "-560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 +560 -560 +560 -560 "
         "+560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -1690 +560 -1690 +560 -1690 +560 -1690 "
         "+560",
         "Samsung address 0x07, command 0x02, scancode necx:0x70702"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

}  // namespace
