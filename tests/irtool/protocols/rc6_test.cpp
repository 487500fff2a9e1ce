#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition: a unit of 444 us, the
// leader 6 units of light and 2 of dark.
TEST(Rc6, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // leader, start 1, mode 000, toggle 0 double, 0x000C
        {"rc6:0x00:0x0c:0",
         "+2664 -888 +444 -888 +444 -444 +444 -444 +444 -888 +888 -444 +444 -444 +444 -444 +444 "
         "-444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 "
         "+888 -444 +444 -888 +444 -444 +444"},
        // leader, start 1, mode 110, trailer 0, 0x800F040C
        {"rc6_mce:0x800f040c",
         "+2664 -888 +444 -444 +444 -444 +444 -888 +444 -888 +1332 -888 +444 -444 +444 -444 +444 "
         "-444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +888 -444 "
         "+444 -444 +444 -444 +444 -888 +444 -444 +444 -444 +444 -444 +444 -444 +888 -888 +444 "
         "-444 +444 -444 +444 -444 +444 -444 +444 -444 +888 -444 +444 -888 +444 -444 +444"},
        // mode 6A with 20 data bits
        {"rc6_6a_20:0xabcde",
         "+2664 -888 +444 -444 +444 -444 +444 -888 +444 -888 +1332 -888 +888 -888 +888 -888 +888 "
         "-444 +444 -444 +444 -444 +444 -888 +444 -444 +888 -444 +444 -888 +888 -444 +444 -444 "
         "+444 -444 +444 -888 +444"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Rc6, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+2666 -889 +444 -888 +444 -444 +444 -444 +444 -888 +888 -444 +444 -444 +444 -444 +444 "
         "-444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 "
         "+888 -444 +444 -888 +444 -444 +444",
         "RC6 mode 0 address 0x00, command 0x0C, toggle 0, scancode rc6_0:0xc"},
        {"+2666 -889 +444 -444 +444 -444 +444 -888 +444 -888 +1332 -888 +444 -444 +444 -444 +444 "
         "-444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +888 -444 "
         "+444 -444 +444 -444 +444 -888 +444 -444 +444 -444 +444 -444 +444 -444 +888 -888 +444 "
         "-444 +444 -444 +444 -444 +444 -444 +444 -444 +888 -444 +444 -888 +444 -444 +444",
         "RC6 mode 6A MCE address 0x800F, command 0x040C, toggle 0, scancode rc6_mce:0x800f040c"},
        {"+2666 -889 +444 -444 +444 -444 +444 -888 +444 -888 +1332 -888 +888 -888 +888 -888 +888 "
         "-444 +444 -444 +444 -444 +444 -888 +444 -444 +888 -444 +444 -888 +888 -444 +444 -444 "
         "+444 -444 +444 -888 +444",
         "RC6 mode 6A 20-bit address 0x000A, command 0xBCDE, toggle 0, scancode rc6_6a_20:0xabcde"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

// The kernel's Sony decoder, with its margins of half a unit, also reports
// this RC6 mode-0 frame as SONY20 0x0; identify takes it for RC6, whose
// nominal durations it matches exactly.
TEST(Rc6, AnRc6FrameIsNotSony_KernelSonyMargins) {
    EXPECT_EQ(identified("+2666 -889 +444 -888 +444 -444 +444 -444 +444 -888 +888 -444 +444 -444 "
                         "+444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 "
                         "+444 -444 +444 -444 +444 -444 +888 -444 +444 -888 +444 -444 +444"),
              "RC6 mode 0 address 0x00, command 0x0C, toggle 0, scancode rc6_0:0xc");
}

// The MCE toggle rides in bit 15 of the data; the kernel's scancode has it
// cleared, and a 32-bit scancode of vendor 0x800f is always rc6_mce.
TEST(Rc6, MceToggleAndVendor) {
    EXPECT_EQ(made("rc6_6a_32:0x800f040c"),
              "refused: scancode 0x800f040c is the rc6_mce frame's: rc6_mce:0x800f040c");
    EXPECT_EQ(made("rc6_mce:0x12340000"),
              "refused: scancode 0x12340000 has bits outside 0x800f7fff, the scancodes of "
              "rc6_mce");
    EXPECT_EQ(made("rc6_mce:0x0000040c"),
              "refused: scancode 0x40c is no frame of MCE, whose parameters are "
              "D:0..127,S:0..255,F:0..255,T:0..1");
}

}  // namespace
