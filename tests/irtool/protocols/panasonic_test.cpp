#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition.
TEST(Panasonic, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // vendor 0x2002, parity 0 with address low 1, 0xB2, command 0x3D, check 0x9F
        {"panasonic:0xB21:0x3D",
         "+3456 -1728 +432 -432 +432 -1296 +432 -432 +432 -432 +432 -432 +432 -432 +432 -432 +432 "
         "-432 +432 -432 +432 -432 +432 -432 +432 -432 +432 -432 +432 -1296 +432 -432 +432 -432 "
         "+432 -432 +432 -432 +432 -432 +432 -432 +432 -1296 +432 -432 +432 -432 +432 -432 +432 "
         "-432 +432 -1296 +432 -432 +432 -432 +432 -1296 +432 -1296 +432 -432 +432 -1296 +432 "
         "-1296 +432 -432 +432 -1296 +432 -1296 +432 -1296 +432 -1296 +432 -432 +432 -432 +432 "
         "-1296 +432 -1296 +432 -1296 +432 -1296 +432 -1296 +432 -432 +432 -432 +432 -1296 +432"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Panasonic, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+3456 -1728 +432 -432 +432 -1296 +432 -432 +432 -432 +432 -432 +432 -432 +432 -432 +432 "
         "-432 +432 -432 +432 -432 +432 -432 +432 -432 +432 -432 +432 -1296 +432 -432 +432 -432 "
         "+432 -432 +432 -432 +432 -432 +432 -432 +432 -1296 +432 -432 +432 -432 +432 -432 +432 "
         "-432 +432 -1296 +432 -432 +432 -432 +432 -1296 +432 -1296 +432 -432 +432 -1296 +432 "
         "-1296 +432 -432 +432 -1296 +432 -1296 +432 -1296 +432 -1296 +432 -432 +432 -432 +432 "
         "-1296 +432 -1296 +432 -1296 +432 -1296 +432 -1296 +432 -432 +432 -432 +432 -1296 +432",
         "Panasonic 48-bit vendor 0x2002, address 0xB21, command 0x3D"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

}  // namespace
