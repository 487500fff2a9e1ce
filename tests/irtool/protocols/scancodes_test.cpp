#include "irtool/protocols/scancodes.h"

#include <gtest/gtest.h>

#include "irtool/protocols/protocol_database.h"
#include "signal_text.h"

namespace {

// The scancode info gives the frame make sends.
std::string scancode_of(const std::string& argument) {
    const std::vector<IdentifiedFrame> frames = identify_frames(made_signal(argument), false);
    if (frames.size() != 1) return "frames: " + std::to_string(frames.size());
    return frames[0].has_scancode ? kernel_scancode_text(frames[0].scancode) : "";
}

TEST(KernelScancode, TheKernelsScancodesOfOurFrames) {
    // As the kernel's decoders reported make's frames through rc-loopback.
    struct Case {
        const char* argument;
        const char* scancode;
    } cases[] = {
        {"nec:0x04:0x08", "nec:0x408"},
        {"necx:0x1234:0x56", "necx:0x341256"},
        {"samsung:0x07:0x02", "necx:0x70702"},
        {"jvc:0x03:0x17", "jvc:0x317"},
        {"sony12:0x01:0x15", "sony12:0x10015"},
        {"sony15:0x1a:0x3c", "sony15:0x1a003c"},
        {"sony20:0x05:0x10:0x2a", "sony20:0x52a10"},
        {"rc5:0x14:0x35:1", "rc5:0x1435"},
        {"rc6:0x00:0x0c:0", "rc6_0:0xc"},
        // An extended Samsung address whose bytes complement each other
        // is a standard NEC address to the kernel.
        {"samsungx:0xfb04:0x08", "nec:0x408"},
        {"rc5:0x1f:0x7f", "rc5:0x1f7f"},
        {"panasonic:0x123:0x45", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(scancode_of(c.argument), c.scancode) << c.argument;
    // A held NEC button's repeats carry no scancode.
    EXPECT_EQ(identified(made_signal("nec:0x408", 1)),
              "NEC address 0x04, command 0x08, scancode nec:0x408; NEC repeat");
}

TEST(KernelScancode, MakeTakesTheScancodesBackToTheSameFrames) {
    // Every scancode names one frame (Samsung's become NEC frames, which
    // the kernel reads as the same necx scancode).
    struct Case {
        const char* scancode;
        const char* summary;
    } cases[] = {
        {"nec:0x408", "NEC address 0x04, command 0x08, scancode nec:0x408"},
        {"nec:1032", "NEC address 0x04, command 0x08, scancode nec:0x408"},
        {"necx:0x341256", "NEC extended address 0x1234, command 0x56, scancode necx:0x341256"},
        {"necx:0x70702", "NEC extended address 0x0707, command 0x02, scancode necx:0x70702"},
        {"jvc:0x317", "JVC address 0x03, command 0x17, scancode jvc:0x317"},
        {"sony12:0x10015", "Sony SIRC 12-bit address 0x01, command 0x15, scancode sony12:0x10015"},
        {"sony15:0x1a003c",
         "Sony SIRC 15-bit address 0x1A, command 0x3C, scancode sony15:0x1a003c"},
        {"sony20:0x52a10",
         "Sony SIRC 20-bit address 0x05, command 0x10, extended 0x2A, scancode sony20:0x52a10"},
        {"rc5:0x1435", "RC5 address 0x14, command 0x35, toggle 0, scancode rc5:0x1435"},
        {"rc5:0x1464", "RC5 extended address 0x14, command 0x64, toggle 0, scancode rc5:0x1464"},
        {"rc6_0:0xc", "RC6 mode 0 address 0x00, command 0x0C, toggle 0, scancode rc6_0:0xc"},
        // Every field at its most reads back whole (it once came back with
        // its command and more bits cleared).
        {"rc5x_20:0x1f3f3f",
         "RC5x 20-bit address 0x1F, command 0x3F, more 63, toggle 0, scancode rc5x_20:0x1f3f3f"},
        {"xmp:0x1234abcd", "XMPff F=43981,D=18,S=52,OEM=68, scancode xmp:0x1234abcd"},
        {"mcir2-kbd:0x1234", "MCIR-2-kbd F=18,M=52, scancode mcir2-kbd:0x1234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(identified(made_signal(c.scancode)), c.summary) << c.scancode;
}

TEST(KernelScancode, SaysWhatIsWrong) {
    std::string names;
    for (const std::string& n : kernel_protocol_names(protocol_database())) {
        names += (names.empty() ? "" : ", ") + n;
    }
    struct Case {
        const char* argument;
        std::string why;
    } cases[] = {
        {"samsung:0x70702", "unknown kernel protocol 'samsung': " + names},
        {"rc6:0xc", "unknown kernel protocol 'rc6': " + names},
        {"nec:0x10000", "scancode 0x10000 has bits outside 0xffff, the scancodes of nec"},
        {"rc5:0x2000", "scancode 0x2000 has bits outside 0x1f7f, the scancodes of rc5"},
        {"rc5:0x80", "scancode 0x80 has bits outside 0x1f7f, the scancodes of rc5"},
        {"sony12:0x10100", "scancode 0x10100 has bits outside 0x1f007f, the scancodes of sony12"},
        {"necx:0x1000000", "scancode 0x1000000 has bits outside 0xffffff, the scancodes of necx"},
        {"necx:0x04fb08", "scancode 0x4fb08 is the nec frame's: nec:0x408"},
        {"nec:0xg", "scancode '0xg' is not a number (decimal, or hexadecimal with 0x)"},
        {"nec:", "scancode '' is not a number (decimal, or hexadecimal with 0x)"},
        // The header alone, which no decoder takes for a frame.
        {"imon:0x7fffffff",
         "scancode 0x7fffffff is no frame of iMON, whose parameters are F:0..2147483646"},
    };
    for (const Case& c : cases) EXPECT_EQ(made(c.argument), "refused: " + c.why) << c.argument;
}

}  // namespace
