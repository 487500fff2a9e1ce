#include "irtool/formats/lircd_decoded.h"

#include <gtest/gtest.h>

#include "tests/irtool/formats/rows.h"
#include "tests/irtool/formats/lirc_layouts.h"

namespace {

Written decoded_of(const std::string& remote, const std::vector<LircCode>& codes) {
    Written w;
    w.ok = write_lircd_decoded(remote, codes, w.text, w.why);
    return w;
}

LircLayout nec1() { return nec1_layout(); }

LircCode code(const char* name, const LircLayout& layout, uint64_t value) {
    return LircCode{name, true, layout, value, ""};
}

// The bits of an NEC1 frame as sent, the first the most significant: each
// byte least significant bit first.
uint64_t nec_value(uint32_t d, uint32_t s, uint32_t f) {
    uint64_t v = 0;
    for (uint32_t byte : {d, s, f, ~f & 0xFF}) {
        for (int bit = 0; bit < 8; ++bit) v = v << 1 | ((byte >> bit) & 1);
    }
    return v;
}

TEST(WriteLircdDecoded, WritesTheRemotesTimingsOnceAndEachCodeAsANumber) {
    const LircLayout l = nec1();
    const Written written = decoded_of(
        "living_room",
        {code("KEY_POWER", l, nec_value(4, 0xFB, 8)), code("KEY_MUTE", l, nec_value(4, 0xFB, 9))});
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_EQ(written.text,
              "#\n"
              "# Decoded codes written by quivox-ir: each is one NEC1 frame.\n"
              "#\n"
              "begin remote\n"
              "\n"
              "  name            living_room\n"
              "  bits            16\n"
              "  flags           SPACE_ENC|CONST_LENGTH\n"
              "  eps             30\n"
              "  aeps            100\n"
              "\n"
              "  header           9024  4512\n"
              "  one               564  1692\n"
              "  zero              564   564\n"
              "  ptrail          564\n"
              "  repeat           9024  2256\n"
              "  pre_data_bits   16\n"
              "  pre_data        0x20DF\n"
              "  gap             108000\n"
              "  frequency       38400\n"
              "\n"
              "      begin codes\n"
              "          KEY_POWER                0x10EF\n"
              "          KEY_MUTE                 0x906F\n"
              "      end codes\n"
              "\n"
              "end remote\n");
}

TEST(WriteLircdDecoded, MakesTheDeviceBitsPreDataOnlyWhereEveryCodeHasThem) {
    const LircLayout l = nec1();
    const Written written = decoded_of(
        "QUIVOX",
        {code("KEY_POWER", l, nec_value(4, 0xFB, 8)), code("KEY_TV", l, nec_value(5, 0xFA, 8))});
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_NE(written.text.find("  bits            32\n"), std::string::npos);
    EXPECT_EQ(written.text.find("pre_data"), std::string::npos);
    EXPECT_NE(written.text.find("KEY_POWER                0x20DF10EF\n"), std::string::npos);
    EXPECT_NE(written.text.find("KEY_TV                   0xA05F10EF\n"), std::string::npos);
}

TEST(LircdDecodable, SaysWhyARemoteMustBeRaw) {
    LircLayout rc5;
    rc5.protocol = "RC5";
    rc5.coding = LircCoding::rc5;
    rc5.bits = 13;
    LircLayout slower = nec1();
    slower.gap_us = 110000;
    const struct {
        std::vector<LircCode> codes;
        const char* why;
    } cases[] = {
        {{code("KEY_POWER", nec1(), 1), code("KEY_MUTE", rc5, 2)},
         "KEY_POWER is NEC1, KEY_MUTE is RC5"},
        {{code("KEY_POWER", nec1(), 1), code("KEY_MUTE", slower, 2)},
         "KEY_POWER is NEC1, KEY_MUTE is NEC1 of other timings"},
        {{code("KEY_POWER", nec1(), 1), LircCode{"KEY_AC", false, {}, 0, "no protocol identified"},
          LircCode{"KEY_TV", false, {}, 0, ""}},
         "KEY_AC: no protocol identified; KEY_TV"},
        {{}, "no codes"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(lircd_decodable(c.codes, why)) << c.why;
        EXPECT_EQ(why, c.why);
        const Written written = decoded_of("QUIVOX", c.codes);
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.why, c.why);
    }
}

TEST(WriteLircdDecoded, RefusesNamesThatAreNotOneWord) {
    const LircLayout l = nec1();
    EXPECT_EQ(decoded_of("QUIVOX", {code("vol up", l, 1)}).why,
              "the name 'vol up' is not one word of a lircd.conf");
    EXPECT_EQ(decoded_of("QUIVOX", {code("#1", l, 1)}).why,
              "the name '#1' is not one word of a lircd.conf");
    EXPECT_EQ(decoded_of("two words", {code("KEY_1", l, 1)}).why,
              "the remote's name 'two words' is not one word of a lircd.conf");
    EXPECT_EQ(decoded_of("tab\there", {code("KEY_1", l, 1)}).why,
              "the remote's name 'tab\\x09here' is not one word of a lircd.conf");
}

}  // namespace
