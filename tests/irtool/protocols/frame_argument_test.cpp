#include "irtool/protocols/frame_argument.h"

#include <gtest/gtest.h>

#include "irtool/protocols/protocol_database.h"
#include "signal_text.h"

namespace {

// Each way of writing a frame, and how info names what make sends of it.
TEST(ParseFrameArgument, GivesTheFieldsOfEachProtocol) {
    struct Case {
        const char* argument;
        const char* summary;  // as info reports the frame
    } cases[] = {
        {"nec:4:8", "NEC address 0x04, command 0x08, scancode nec:0x408"},
        {"NEC:0x04:0x08", "NEC address 0x04, command 0x08, scancode nec:0x408"},
        {"necx:0x1234:0xFF", "NEC extended address 0x1234, command 0xFF, scancode necx:0x3412ff"},
        {"samsung:7:2", "Samsung address 0x07, command 0x02, scancode necx:0x70702"},
        {"samsungx:0x0107:2",
         "Samsung extended address 0x0107, command 0x02, scancode necx:0x70102"},
        {"jvc:0xC3:0x2A", "JVC address 0xC3, command 0x2A, scancode jvc:0xc32a"},
        {"sony12:1:21", "Sony SIRC 12-bit address 0x01, command 0x15, scancode sony12:0x10015"},
        {"sony15:0xA4:0x7F",
         "Sony SIRC 15-bit address 0xA4, command 0x7F, scancode sony15:0xa4007f"},
        {"sony20:0x1A:3",
         "Sony SIRC 20-bit address 0x1A, command 0x03, extended 0x00, scancode "
         "sony20:0x1a0003"},
        {"sony20:0x1A:3:0x3C",
         "Sony SIRC 20-bit address 0x1A, command 0x03, extended 0x3C, "
         "scancode sony20:0x1a3c03"},
        {"rc5:0x14:0x35", "RC5 address 0x14, command 0x35, toggle 0, scancode rc5:0x1435"},
        {"rc5:0x14:100:1",
         "RC5 extended address 0x14, command 0x64, toggle 1, scancode rc5:0x1464"},
        {"rc6:0xA5:0x0C:1",
         "RC6 mode 0 address 0xA5, command 0x0C, toggle 1, scancode rc6_0:0xa50c"},
        {"panasonic:0xB21:0x3D", "Panasonic 48-bit vendor 0x2002, address 0xB21, command 0x3D"},
        {"sanyo:0x1234:0x56", "Sanyo address 0x1234, command 0x56, scancode sanyo:0x123456"},
        {"sharp:0x12:0x34", "Sharp address 0x12, command 0x34, scancode sharp:0x1234"},
        // The field's names and parameters.
        {"NEC1 D=4 F=8", "NEC address 0x04, command 0x08, scancode nec:0x408"},
        {"nec1 D=4 S=0x12 F=8", "NEC extended address 0x1204, command 0x08, scancode necx:0x41208"},
        {"RC5 D=1 F=2 T=1", "RC5 address 0x01, command 0x02, toggle 1, scancode rc5:0x102"},
        {"Dgtec D=1 F=2", "Dgtec D=1,F=2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(identified(made_signal(c.argument)), c.summary) << c.argument;
    // A name of two words is one argument of make.
    FrameRequest request;
    std::string why;
    ASSERT_TRUE(parse_frame_arguments(protocol_database(), {"Humax 4Phase", "D=1", "S=2", "F=3"},
                                      request, why))
        << why;
    EXPECT_EQ(request.protocol->entry.name, "Humax 4Phase");
}

TEST(ParseFrameArgument, SaysWhatIsWrong) {
    struct Case {
        const char* argument;
        std::string why;
    } cases[] = {
        {"nex:1:2",
         "unknown protocol 'nex': nec, necx, nec32, samsung, samsungx, jvc, sony12, sony15, "
         "sony20, rc5, rc6, panasonic, sanyo, sharp"},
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
        // The field's names.
        {"NEC9 D=1", "unknown protocol 'NEC9' (quivox-ir protocols lists them)"},
        {"NEC1 D=4", "parameter F is missing"},
        {"NEC1 D=4 F=256", "F=256 lies outside 0..255"},
        {"NEC1 D=4 F=8 X=1", "no parameter X"},
        {"NEC1 D=4 F", "expected PARAMETER=VALUE (D=4), not 'F'"},
        {"NEC1 D=4 F=0x", "F '0x' is not a number (decimal, or hexadecimal with 0x)"},
        {"NEC D=4 F=8",
         "NEC is a form for reading signals only (decode-only in the protocol file)"},
        {"nec:4:8 F=1", "give the frame as nec:4:8 alone, or as PROTOCOL PARAMETER=VALUE..."},
        // All ones: the lead mark runs into the bits and the closing mark,
        // two marks in all, which info takes for no frame.
        {"PCTV D=255 F=255",
         "PCTV sends two marks for these parameters, which no reading takes for a frame"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(made(c.argument), "refused: " + c.why) << c.argument;
    }
}

// A held button: the repeat part as often as asked, and a protocol whose
// frames all repeat sends one without being asked.
TEST(ParseFrameArgument, RendersTheRepeatsOfAHeldButton) {
    EXPECT_EQ(made("nec:4:8", 0), made("nec:4:8"));
    EXPECT_EQ(runs_of(made("nec:4:8", 3)).size(), 67u + 3 * 4);
    const std::vector<uint32_t> sony = runs_of(made("Sony12 D=1 F=2"));
    EXPECT_EQ(sony.size(), 25u);
    EXPECT_EQ(runs_of(made("Sony12 D=1 F=2", 2)).size(), 2 * 25u + 1);
    EXPECT_EQ(made("Sony12 D=1 F=2", 0),
              "refused: Sony12 sends nothing before its repeats: give --repeat 1 or more");
    EXPECT_EQ(made("Sony8 F=1", 2),
              "refused: Sony8 has no repeat part: --repeat needs a protocol "
              "that repeats");
}

}  // namespace
