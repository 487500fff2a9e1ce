#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition.
TEST(Sharp, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // address 0x12, command 0x34, expansion 1, check 0; 40 ms; the command inverted, 0, 1
        {"sharp:0x12:0x34",
         "+320 -680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 "
         "-680 +320 -1680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 -680 +320 -40000 +320 "
         "-680 +320 -1680 +320 -680 +320 -680 +320 -1680 +320 -1680 +320 -1680 +320 -680 +320 "
         "-1680 +320 -680 +320 -680 +320 -1680 +320 -1680 +320 -680 +320 -1680 +320"},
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

// The echo whose command is no inversion of the first half's is no frame.
TEST(Sharp, AnEchoThatDoesNotInvertIsNoFrame) {
    std::vector<uint32_t> runs = runs_of(made("sharp:0x12:0x34"));
    runs[32 + 11] = runs[32 + 11] == 680 ? 1680 : 680;  // one command bit of the echo
    EXPECT_EQ(identified(text_of(runs)), "none");
}

}  // namespace
