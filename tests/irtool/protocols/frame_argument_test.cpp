#include "irtool/protocols/frame_argument.h"

#include <gtest/gtest.h>

#include "irtool/render/report.h"

namespace {

TEST(ParseFrameArgument, GivesTheFieldsOfEachProtocol) {
    struct Case {
        const char* argument;
        const char* summary;  // as info reports the frame
    } cases[] = {
        {"nec:4:8", "NEC address 0x04, command 0x08"},
        {"NEC:0x04:0x08", "NEC address 0x04, command 0x08"},
        {"necx:0x1234:0xFF", "NEC extended address 0x1234, command 0xFF"},
        {"samsung:7:2", "Samsung address 0x07, command 0x02"},
        {"samsungx:0x0107:2", "Samsung extended address 0x0107, command 0x02"},
        {"jvc:0xC3:0x2A", "JVC address 0xC3, command 0x2A"},
        {"sony12:1:21", "Sony SIRC 12-bit address 0x01, command 0x15"},
        {"sony15:0xA4:0x7F", "Sony SIRC 15-bit address 0xA4, command 0x7F"},
        {"sony20:0x1A:3", "Sony SIRC 20-bit address 0x1A, command 0x03, extended 0x00"},
        {"sony20:0x1A:3:0x3C", "Sony SIRC 20-bit address 0x1A, command 0x03, extended 0x3C"},
        {"rc5:0x14:0x35", "RC5 address 0x14, command 0x35, toggle 0"},
        {"rc5:0x14:100:1", "RC5 extended address 0x14, command 0x64, toggle 1"},
        {"rc6:0xA5:0x0C:1", "RC6 mode 0 address 0xA5, command 0x0C, toggle 1"},
        {"panasonic:0xB21:0x3D", "Panasonic 48-bit vendor 0x2002, address 0xB21, command 0x3D"},
    };
    for (const Case& c : cases) {
        FrameFields fields;
        std::string why;
        ASSERT_TRUE(parse_frame_argument(c.argument, fields, why)) << c.argument << ": " << why;
        EXPECT_EQ(frame_summary(fields), c.summary) << c.argument;
    }
}

TEST(ParseFrameArgument, SaysWhatIsWrong) {
    struct Case {
        const char* argument;
        std::string why;
    } cases[] = {
        {"nex:1:2", "unknown protocol 'nex': " + frame_protocol_names()},
        {"nec:1:2:3", "expected nec:ADDRESS:COMMAND, not 'nec:1:2:3'"},
        {"rc5:1:2:1:0", "expected rc5:ADDRESS:COMMAND[:toggle], not 'rc5:1:2:1:0'"},
        {"nec:256:1", "address 256 is past 255 (0xFF)"},
        {"sony12:0x20:1", "address 0x20 is past 31 (0x1F)"},
        {"rc5:1:128", "command 128 is past 127 (0x7F)"},
        {"rc6:1:2:2", "toggle 2 is past 1 (0x1)"},
        {"sony20:1:2:0x100", "extended bits 0x100 is past 255 (0xFF)"},
        {"nec::1", "address '' is not a number (decimal, or hexadecimal with 0x)"},
        {"nec:0x:1", "address '0x' is not a number (decimal, or hexadecimal with 0x)"},
        {"nec:1:-2", "command '-2' is not a number (decimal, or hexadecimal with 0x)"},
        {"nec:1:99999999999",
         "command '99999999999' is not a number (decimal, or hexadecimal "
         "with 0x)"},
        // The high byte of the standard frame: it reads back as that.
        {"necx:0xFB04:8", "address 0xFB04 is the standard frame's: nec:0x4:8"},
        {"samsungx:0x0707:8", "address 0x0707 is the standard frame's: samsung:0x7:8"},
    };
    for (const Case& c : cases) {
        FrameFields fields;
        std::string why;
        EXPECT_FALSE(parse_frame_argument(c.argument, fields, why)) << c.argument;
        EXPECT_EQ(why, c.why) << c.argument;
    }
}

}  // namespace
