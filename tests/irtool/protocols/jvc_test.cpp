/*
 * Checks JVC both ways against run lengths written out by hand: made turns an argument into runs,
 * identified turns runs into a name and scancode, so an error shared by the two cannot hide.
 */
#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition: JVC of the protocol
// file, a unit of 527 us.
TEST(Jvc, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // address 0x03, command 0x17
        {"jvc:0x03:0x17",
         "+8432 -4216 +527 -1581 +527 -1581 +527 -527 +527 -527 +527 -527 +527 -527 +527 -527 +527 "
         "-527 +527 -1581 +527 -1581 +527 -1581 +527 -527 +527 -1581 +527 -527 +527 -527 +527 -527 "
         "+527"},
        // its kernel scancode
        {"jvc:0x317",
         "+8432 -4216 +527 -1581 +527 -1581 +527 -527 +527 -527 +527 -527 +527 -527 +527 -527 +527 "
         "-527 +527 -1581 +527 -1581 +527 -1581 +527 -527 +527 -1581 +527 -527 +527 -527 +527 -527 "
         "+527"},
    };
    // Both arguments must give the same runs, as the scancode 0x317 is address 0x03 in the high
    // byte and command 0x17 in the low.
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Jvc, ReadsTheFrameOfItsDefinitionBack) {
    // These runs use a unit of 525 us, not 527, so reading must tolerate a small deviation.
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+8400 -4200 +525 -1575 +525 -1575 +525 -525 +525 -525 +525 -525 +525 -525 +525 -525 +525 "
         "-525 +525 -1575 +525 -1575 +525 -1575 +525 -525 +525 -1575 +525 -525 +525 -525 +525 -525 "
         "+525",
         "JVC address 0x03, command 0x17, scancode jvc:0x317"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

}  // namespace
