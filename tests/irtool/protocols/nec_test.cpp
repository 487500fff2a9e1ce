#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Frames written out from the protocol's definition: NEC1 of the protocol
// file, a unit of 564 us (16 for the lead mark, 8 for the lead space).
TEST(Nec, SendsTheFrameOfItsDefinition) {
    struct Case {
        const char* argument;
        const char* runs;
    } cases[] = {
        // address 0x04, its complement 0xFB, command 0x08, its complement 0xF7
        {"nec:0x04:0x08",
         "+9024 -4512 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -564 +564 -564 +564 "
         "-564 +564 -1692 +564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -1692 +564 -1692 +564 "
         "-1692 +564 -564 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -564 +564 -564 "
         "+564 -1692 +564 -1692 +564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -1692 +564 -1692 "
         "+564"},
        // address bytes 0x34 and 0x12 (no complement), command 0x56, 0xA9
        {"necx:0x1234:0x56",
         "+9024 -4512 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -564 "
         "+564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 "
         "-564 +564 -564 +564 -1692 +564 -1692 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -564 "
         "+564 -1692 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -564 +564 -1692 "
         "+564"},
        // bytes 0x34 0x12 0x78 0x56 as sent: no complement at all
        {"nec32:0x12345678",
         "+9024 -4512 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -564 "
         "+564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 "
         "-564 +564 -564 +564 -564 +564 -564 +564 -1692 +564 -1692 +564 -1692 +564 -1692 +564 -564 "
         "+564 -564 +564 -1692 +564 -1692 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -564 "
         "+564"},
        // the kernel's scancode of the first
        {"nec:0x408",
         "+9024 -4512 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -564 +564 -564 +564 "
         "-564 +564 -1692 +564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -1692 +564 -1692 +564 "
         "-1692 +564 -564 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -564 +564 -564 "
         "+564 -1692 +564 -1692 +564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -1692 +564 -1692 "
         "+564"},
        // the kernel's scancode of the second
        {"necx:0x341256",
         "+9024 -4512 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -1692 +564 -564 "
         "+564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -564 +564 "
         "-564 +564 -564 +564 -1692 +564 -1692 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -564 "
         "+564 -1692 +564 -564 +564 -564 +564 -1692 +564 -564 +564 -1692 +564 -564 +564 -1692 "
         "+564"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), c.runs) << c.argument;
}

TEST(Nec, ReadsTheFrameOfItsDefinitionBack) {
    struct Case {
        const char* runs;
        const char* found;
    } cases[] = {
        {"+9000 -4500 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 +560 "
         "-560 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -1690 +560 -1690 +560 "
         "-1690 +560 -560 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 "
         "+560 -1690 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -1690 +560 -1690 "
         "+560",
         "NEC address 0x04, command 0x08, scancode nec:0x408"},
        {"+9000 -4500 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -560 "
         "+560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 "
         "-560 +560 -560 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -560 +560 -1690 +560 -560 "
         "+560 -1690 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -1690 +560 -560 +560 -1690 +560",
         "NEC extended address 0x1234, command 0x56, scancode necx:0x341256"},
        {"+9000 -4500 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -560 "
         "+560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 "
         "-560 +560 -560 +560 -560 +560 -560 +560 -1690 +560 -1690 +560 -1690 +560 -1690 +560 -560 "
         "+560 -560 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -560 +560 -1690 +560 -560 +560",
         "NEC 32-bit address 0x1234, command 0x5678, scancode nec32:0x12345678"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.runs;
}

// A held button: the frame, then a short repeat every 108 ms, which carries
// no bits and so no scancode; the reading is NEC1's. A repeat alone is no
// frame: its two marks are any protocol's closing mark and the next lead.
TEST(Nec, ReadsTheRepeatsOfAHeldButtonAfterTheirFrame) {
    const IrSignal held = made_signal("nec:0x408", 2);
    EXPECT_EQ(identified(held),
              "NEC address 0x04, command 0x08, scancode nec:0x408; NEC repeat; NEC repeat");
    EXPECT_EQ(readings(held), "NEC1 D=4,S=251,F=8");
    EXPECT_EQ(identified("+9000 -2250 +560"), "none");
    EXPECT_EQ(identified("+9024 -2256 +564 -96156 +9024 -2256 +564"), "none");
}

// The kernel's decoder reports these as nec or necx; make refuses them under
// nec32 and names what the kernel would say.
TEST(Nec, RefusesNec32ScancodesThatTheKernelReportsOtherwise) {
    EXPECT_EQ(made("nec32:0x12340ff0"),
              "refused: scancode 0x12340ff0 is the necx frame's: necx:0x3412f0");
    EXPECT_EQ(made("nec32:0xfb040ff0"),
              "refused: scancode 0xfb040ff0 is the nec frame's: nec:0x4f0");
}

// An iMON remote's NEC frames: 0-bit spaces of 375, within the kernel's
// margin of half a unit (281) but not 25 %.
TEST(Nec, ReadsIMonRemotesShortZeroSpaces_KernelMargin) {
    EXPECT_EQ(
        identified("+9000 -4500 +560 -375 +560 -375 +560 -1690 +560 -375 +560 -375 +560 -375 "
                   "+560 -375 +560 -375 +560 -1690 +560 -1690 +560 -375 +560 -1690 +560 -1690 "
                   "+560 -1690 +560 -1690 +560 -1690 +560 -375 +560 -375 +560 -375 +560 -1690 "
                   "+560 -375 +560 -375 +560 -375 +560 -375 +560 -1690 +560 -1690 +560 -1690 "
                   "+560 -375 +560 -1690 +560 -1690 +560 -1690 +560 -1690 +560"),
        "NEC address 0x04, command 0x08, scancode nec:0x408");
}

}  // namespace
