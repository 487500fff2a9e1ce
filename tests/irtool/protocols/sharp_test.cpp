#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition: Sharp of the protocol
// file, a unit of 264 us, the second half 165 units after the first's
// closing mark.
TEST(Sharp, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // address 0x12, command 0x34, expansion 1, check 0; 40 ms; the command inverted, 0, 1
        {"sharp:0x12:0x34",
         "+264 -792 +264 -1848 +264 -792 +264 -792 +264 -1848 +264 -792 +264 -792 +264 -1848 +264 "
         "-792 +264 -1848 +264 -1848 +264 -792 +264 -792 +264 -1848 +264 -792 +264 -43560 +264 "
         "-792 +264 -1848 +264 -792 +264 -792 +264 -1848 +264 -1848 +264 -1848 +264 -792 +264 "
         "-1848 +264 -792 +264 -792 +264 -1848 +264 -1848 +264 -792 +264 -1848 +264"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Sharp, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+320 -680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 "
         "-680 +320 -1680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 -680 +320 -40000 +320 "
         "-680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 -1680 +320 -1680 +320 -680 +320 "
         "-1680 +320 -680 +320 -680 +320 -1680 +320 -1680 +320 -680 +320 -1680 +320",
         "Sharp address 0x12, command 0x34, scancode sharp:0x1234"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

// The echo whose command is no inversion of the first half's makes no Sharp
// frame: each half is read alone, as the field's halves of Sharp.
TEST(Sharp, AnEchoThatDoesNotInvertIsNoFrame) {
    std::vector<uint32_t> runs = runs_of(made("sharp:0x12:0x34"));
    runs[32 + 11] = runs[32 + 11] == 792 ? 1848 : 792;  // one command bit of the echo
    EXPECT_EQ(identified(text_of(runs)), "Sharp{1} D=18,F=52; Sharp{2} D=18,F=53");
}

}  // namespace
