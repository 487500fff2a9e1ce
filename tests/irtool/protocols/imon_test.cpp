#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition.
TEST(IMon, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // a header unit, then per bit a check unit and a bit unit (1 dark), in runs of 416
        {"imon:0x12345678",
         "+1248 -416 +416 -1248 +416 -416 +416 -1248 +416 -416 +1248 -2080 +416 -1248 +1248 -416 "
         "+416 -1248 +416 -1248 +416 -2080 +416 -416 +416 -3744 +416 -416 +416 -416 +416"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(IMon, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+1248 -416 +416 -1248 +416 -416 +416 -1248 +416 -416 +1248 -2080 +416 -1248 +1248 -416 "
         "+416 -1248 +416 -1248 +416 -2080 +416 -416 +416 -3744 +416 -416 +416 -416 +416",
         "iMON data 0x12345678, scancode imon:0x12345678"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

// A lone mark of about 416 us reads as all ones, the header alone, in the
// kernel; here it is no frame (the closing mark of any protocol would read so).
TEST(IMon, ALoneMarkIsNoFrame) { EXPECT_EQ(identified("+416"), "none"); }

}  // namespace
