#include "irtool/protocols/scancodes.h"

#include <gtest/gtest.h>

#include "irtool/protocols/frame_argument.h"
#include "irtool/render/report.h"

namespace {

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
    for (const Case& c : cases) {
        FrameFields fields;
        std::string why;
        ASSERT_TRUE(parse_frame_argument(c.argument, fields, why)) << c.argument << ": " << why;
        EXPECT_EQ(kernel_scancode_text(fields), c.scancode) << c.argument;
    }
    FrameFields repeat;
    repeat.repeat = true;
    EXPECT_EQ(kernel_scancode_text(repeat), "");
}

TEST(KernelScancode, MakeTakesTheScancodesBackToTheSameFrames) {
    // Every scancode names one frame (Samsung's become NEC frames, which
    // the kernel reads as the same necx scancode).
    struct Case {
        const char* scancode;
        const char* summary;
    } cases[] = {
        {"nec:0x408", "NEC address 0x04, command 0x08"},
        {"nec:1032", "NEC address 0x04, command 0x08"},
        {"necx:0x341256", "NEC extended address 0x1234, command 0x56"},
        {"necx:0x70702", "NEC extended address 0x0707, command 0x02"},
        {"jvc:0x317", "JVC address 0x03, command 0x17"},
        {"sony12:0x10015", "Sony SIRC 12-bit address 0x01, command 0x15"},
        {"sony15:0x1a003c", "Sony SIRC 15-bit address 0x1A, command 0x3C"},
        {"sony20:0x52a10", "Sony SIRC 20-bit address 0x05, command 0x10, extended 0x2A"},
        {"rc5:0x1435", "RC5 address 0x14, command 0x35, toggle 0"},
        {"rc5:0x1464", "RC5 extended address 0x14, command 0x64, toggle 0"},
        {"rc6_0:0xc", "RC6 mode 0 address 0x00, command 0x0C, toggle 0"},
    };
    for (const Case& c : cases) {
        FrameFields fields;
        std::string why;
        ASSERT_TRUE(parse_frame_argument(c.scancode, fields, why)) << c.scancode << ": " << why;
        EXPECT_EQ(frame_summary(fields), c.summary) << c.scancode;
        if (std::string(c.scancode).rfind("nec:", 0) != 0 || c.scancode[4] == '0') {
            EXPECT_EQ(kernel_scancode_text(fields), c.scancode) << c.scancode;
        }
    }
}

TEST(KernelScancode, SaysWhatIsWrong) {
    struct Case {
        const char* argument;
        std::string why;
    } cases[] = {
        {"samsung:0x70702", "unknown kernel protocol 'samsung': " + kernel_protocol_names()},
        {"rc6:0xc", "unknown kernel protocol 'rc6': " + kernel_protocol_names()},
        {"nec:0x10000", "scancode 0x10000 has bits outside 0xffff, the scancodes of nec"},
        {"rc5:0x2000", "scancode 0x2000 has bits outside 0x1f7f, the scancodes of rc5"},
        {"rc5:0x80", "scancode 0x80 has bits outside 0x1f7f, the scancodes of rc5"},
        {"sony12:0x10100", "scancode 0x10100 has bits outside 0x1f007f, the scancodes of sony12"},
        {"necx:0x1000000", "scancode 0x1000000 has bits outside 0xffffff, the scancodes of necx"},
        {"necx:0x04fb08", "scancode 0x4fb08 is the standard frame's: nec:0x408"},
        {"nec:0xg", "scancode '0xg' is not a number (decimal, or hexadecimal with 0x)"},
        {"nec:", "scancode '' is not a number (decimal, or hexadecimal with 0x)"},
    };
    for (const Case& c : cases) {
        FrameFields fields;
        std::string why;
        EXPECT_FALSE(parse_frame_argument(c.argument, fields, why)) << c.argument;
        EXPECT_EQ(why, c.why) << c.argument;
    }
}

}  // namespace
