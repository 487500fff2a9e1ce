#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition.
TEST(Sony, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // command 0x15 in 7 bits, address 0x01 in 5
        {"sony12:0x01:0x15",
         "+2400 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 +600 -600 "
         "+1200 -600 +600 -600 +600 -600 +600 -600 +600"},
        // command 0x2A, address 0x05, extended bits 0x10
        {"sony20:0x05:0x2a:0x10",
         "+2400 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 "
         "+1200 -600 +600 -600 +1200 -600 +600 -600 +600 -600 +600 -600 +600 -600 +600 -600 +600 "
         "-600 +1200 -600 +600 -600 +600 -600 +600"},
        // its kernel scancode
        {"sony20:0x5102a",
         "+2400 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 "
         "+1200 -600 +600 -600 +1200 -600 +600 -600 +600 -600 +600 -600 +600 -600 +600 -600 +600 "
         "-600 +1200 -600 +600 -600 +600 -600 +600"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Sony, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+2400 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 +600 -600 "
         "+1200 -600 +600 -600 +600 -600 +600 -600 +600",
         "Sony SIRC 12-bit address 0x01, command 0x15, scancode sony12:0x10015"},
        {"+2400 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 +1200 -600 +600 -600 "
         "+1200 -600 +600 -600 +1200 -600 +600 -600 +600 -600 +600 -600 +600 -600 +600 -600 +600 "
         "-600 +1200 -600 +600 -600 +600 -600 +600",
         "Sony SIRC 20-bit address 0x05, command 0x2A, extended 0x10, scancode sony20:0x5102a"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

// Every duration 20 % short: RC5's margins of half a unit take the runs for
// half bits too, but each Sony run is nearer its own nominal.
TEST(Sony, AShortSonyFrameIsNotRc5_CloserFitWins) {
    EXPECT_EQ(identified("+1920 -480 +960 -480 +480 -480 +960 -480 +480 -480 +960 -480 +480 -480 "
                         "+480 -480 +960 -480 +480 -480 +480 -480 +480 -480 +480"),
              "Sony SIRC 12-bit address 0x01, command 0x15, scancode sony12:0x10015");
}

}  // namespace
