/*
 * Tests how codes become a lircd.conf with numbers instead of raw timings, and how such a file is
 * read back. The first tests hand finished layouts and values to write_lircd_decoded, and check
 * the reasons lircd_decodable gives when codes cannot share one remote. The later ones start from
 * recordings and go through write_remote_as, which has to derive the timings itself and falls back
 * to raw codes with the reason in a comment. The last test reads a hand-written remote and
 * compares the durations with what LIRC sends for it.
 */
#include "irtool/formats/lircd_decoded.h"

#include <gtest/gtest.h>

#include "tests/irtool/formats/rows.h"
#include "tests/irtool/formats/lirc_layouts.h"
#include "tests/irtool/protocols/signal_text.h"

namespace {

// Keeps the result, text and reason together; this writer has no notes to give.
Written decoded_of(const std::string& remote, const std::vector<LircCode>& codes) {
    Written w;
    w.ok = write_lircd_decoded(remote, codes, w.text, w.why);
    return w;
}

LircLayout nec1() { return nec1_layout(); }

// The true marks the code as having a layout. Its counterpart, used where a remote must be raw, is
// false with an empty layout and a reason in the last field.
LircCode code(const char* name, const LircLayout& layout, uint64_t value) {
    return LircCode{name, true, layout, value, ""};
}

// The bits of an NEC1 frame as sent, the first the most significant: each
// byte least significant bit first.
uint64_t nec_value(uint32_t d, uint32_t s, uint32_t f) {
    // Shifting v left before adding a bit puts the bit sent first at the top. Address 4 is
    // 00000100, sent as 00100000, so it becomes 0x20; 0xFB becomes 0xDF, command 8 becomes 0x10
    // and its complement 0xF7 becomes 0xEF. The whole value is 0x20DF10EF.
    uint64_t v = 0;
    for (uint32_t byte : {d, s, f, ~f & 0xFF}) {
        for (int bit = 0; bit < 8; ++bit) v = v << 1 | ((byte >> bit) & 1);
    }
    return v;
}

TEST(WriteLircdDecoded, WritesTheRemotesTimingsOnceAndEachCodeAsANumber) {
    // Both values start with 0x20DF, the 16 device bits, so these move to pre_data and the codes
    // keep their lower 16 bits: 0x20DF10EF is written as 0x10EF and 0x20DF906F as 0x906F. That is
    // why bits is 16 although the layout has 32.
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
    // Addresses 4 and 5 give 0x20DF and 0xA05F, so no common upper half can be split off. Each
    // code then carries its full 32 bits.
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
    // The same protocol with a gap of 110000 instead of 108000 us: one remote has a single set of
    // timings, so a matching name does not make the codes fit together.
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
    // Codes without a layout are reported before anything else, each with its reason if it has
    // one; KEY_TV has none and stands there by name alone. The check and the writer must agree, so
    // write_lircd_decoded is asked for the same codes and has to fail with the same words.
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
    // A space or tab would split the name into two words, and a leading '#' would start a comment.
    // The message shows the tab as \x09 so that it can be seen.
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

namespace {

// An NEC frame of address 4, command `command` as a remote sends it: its
// bit marks `mark` long but every `odd` one `odd_mark`, then 40 ms dark.
IrSignal recorded_nec(uint32_t command, uint32_t mark, uint32_t odd_mark, size_t odd = 4) {
    // The result has 68 durations: 2 for the header, 2 for each of 32 bits, the last mark and the
    // dark time. The address byte 4 is followed by its complement 0xFB, so 16 of the 32 bits are
    // ones whatever the command.
    IrSignal s;
    s.carrier_hz = 38000;
    s.durations_us = {8950, 4480};
    const uint32_t bytes[] = {4, 0xFB, command, ~command & 0xFF};
    // The count runs on across the bytes. With odd at 4, the marks of bits 0, 4, 8 and so on are
    // odd_mark, 8 in all; with 33, past the last bit, just the mark of bit 0 is.
    size_t bit = 0;
    for (uint32_t byte : bytes) {
        for (int i = 0; i < 8; ++i, ++bit) {
            s.durations_us.push_back(bit % odd == 0 ? odd_mark : mark);
            s.durations_us.push_back((byte >> i) & 1 ? 1700 : 570);
        }
    }
    s.durations_us.push_back(mark);
    s.durations_us.push_back(40000);
    return s;
}

uint64_t frame_us_of(const IrSignal& s) {
    uint64_t us = 0;
    // The last duration is the dark time after the frame and is left out. Writing i + 1 < size
    // instead of subtracting from the size keeps an empty signal from wrapping around.
    for (size_t i = 0; i + 1 < s.durations_us.size(); ++i) us += s.durations_us[i];
    return us;
}

std::string value_of(const std::string& text, const char* key) {
    // The line break and indent before the key and the space after it make the match exact:
    // pre_data does not find pre_data_bits. The 3 added below covers the line break and two
    // spaces, so the search for the value starts at the padding. A key that is not there gives an
    // empty string.
    const size_t at = text.find("\n  " + std::string(key) + " ");
    if (at == std::string::npos) return "";
    const size_t start = text.find_first_not_of(' ', at + 3 + std::string(key).size());
    return text.substr(start, text.find('\n', start) - start);
}

// Recordings are written as irrecord writes a remote: each duration the one
// that sends them back closest, the gap from a frame's start to the next.
TEST(WriteLircdRemote, TimesDecodedCodesAsTheirRecordingsAre) {
    // Each frame's bits: 16 ones and 16 zeros.
    const Written written =
        write_remote_as("lircd", {{"KEY_POWER", recorded_nec(8, 550, 550)},
                                  {"KEY_MUTE", recorded_nec(9, 570, 570)}});
    // Marks of 550 us in one recording and 570 us in the other meet at 560 us, which is written
    // for ones, zeros and the trailing mark alike. The spaces of 1700 and 570 us are the same in
    // both and stay as they are.
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_EQ(written.text.rfind("#\n# Decoded codes written by quivox-ir: each is one NEC2 frame."
                                 "\n#\n",
                                 0),
              0u)
        << written.text;
    EXPECT_EQ(value_of(written.text, "header"), "8950  4480");
    EXPECT_EQ(value_of(written.text, "one"), "560  1700");
    EXPECT_EQ(value_of(written.text, "zero"), "560   570");
    EXPECT_EQ(value_of(written.text, "ptrail"), "560");
    EXPECT_EQ(value_of(written.text, "pre_data"), "0x20DF");
    // The recordings end on spaces alike, their frames are of other
    // lengths: the gap is the space after a frame.
    EXPECT_EQ(value_of(written.text, "flags"), "SPACE_ENC");
    EXPECT_EQ(value_of(written.text, "gap"), "40000");
    EXPECT_EQ(value_of(written.text, "frequency"), "38000");
    EXPECT_NE(written.text.find("KEY_POWER                0x10EF\n"), std::string::npos);
    EXPECT_NE(written.text.find("KEY_MUTE                 0x906F\n"), std::string::npos);
    EXPECT_TRUE(written.notes.empty());
    // Frames that end 108 ms apart, whatever their length, are of
    // CONST_LENGTH.
    IrSignal power = recorded_nec(8, 550, 550), mute = recorded_nec(9, 570, 570);
    // The frames last 67900 and 68560 us without their dark time, since 33 marks differ by 20 us
    // each. Filling both up to 108000 us gives spaces of 40100 and 39440 us: now the distance from
    // start to start is the constant, not the space.
    power.durations_us.back() = uint32_t(108000 - frame_us_of(power));
    mute.durations_us.back() = uint32_t(108000 - frame_us_of(mute));
    const Written constant =
        write_remote_as("lircd", {{"KEY_POWER", power}, {"KEY_MUTE", mute}});
    EXPECT_EQ(value_of(constant.text, "flags"), "SPACE_ENC|CONST_LENGTH");
    EXPECT_EQ(value_of(constant.text, "gap"), "108000");

    // Read back, each code is its frame at those timings.
    const ReadResult back = read_as("lircd", written.text, "KEY_MUTE");
    ASSERT_TRUE(back.ok) << back.error;
    // 67 durations are the header, 32 bits and the trailing mark, without the gap. The marks are
    // the shared 560 us, not the 570 us KEY_MUTE was recorded with, and d[3] is the space of a
    // zero, the first bit of 0x20DF.
    const std::vector<uint32_t>& d = back.signal.durations_us;
    ASSERT_EQ(d.size(), 67u);
    EXPECT_EQ(d[0], 8950u);
    EXPECT_EQ(d[2], 560u);
    EXPECT_EQ(d[3], 570u);
}

TEST(WriteLircdRemote, WritesRawCodesWithTheReasonWhereItCannotDecode) {
    const struct {
        std::vector<NamedSignal> codes;
        const char* why;
    } cases[] = {
        {{{"KEY_POWER", recorded_nec(8, 560, 560)},
          {"KEY_PLAY", IrSignal{36000, {889, 889, 1778, 889, 889}}}},
         "KEY_PLAY: no frame of a known protocol"},
        {{{"KEY_POWER", recorded_nec(8, 560, 560)}, {"KEY_TV", made_signal("rc5:5:12:0")}},
         "KEY_POWER is NEC2, KEY_TV is RC5"},
        // A mark our decoder takes and LIRC would not, at the timings of the others.
        {{{"KEY_POWER", recorded_nec(8, 560, 800, 33)}},
         "a recorded run of 800 us is not NEC2's 575 us within LIRC's tolerances"},
    };
    // Being unable to decode is no failure here: the writer still succeeds and puts the reason
    // above a raw remote. In the last case one mark of 800 us lies 225 us above 575 us, more than
    // either the 30 percent (172 us) or the 100 us that eps and aeps allow in the decoded form
    // above.
    for (const auto& c : cases) {
        const Written written = write_remote_as("lircd", c.codes);
        ASSERT_TRUE(written.ok) << written.why;
        EXPECT_NE(written.text.find("# Raw codes written by quivox-ir\n# Not decoded: " +
                                    std::string(c.why) + "\nbegin remote"),
                  std::string::npos)
            << written.text;
        EXPECT_NE(written.text.find("  flags RAW_CODES\n"), std::string::npos);
    }
}

TEST(WriteLircdRemote, MakesEachNameOneWordOnce) {
    const IrSignal nec = recorded_nec(8, 560, 560);
    const Written written = write_remote_as(
        "lircd", {{"Vol up", nec}, {"KEY_POWER", nec}, {"KEY_POWER", nec}, {"#", nec}},
        [] {
            WriteOptions o;
            o.remote_name = "living_room";
            return o;
        }());
    ASSERT_TRUE(written.ok) << written.why;
    // The space after KEY_POWER and after _ makes sure that the plain name is found, as
    // KEY_POWER_2 would satisfy a search for KEY_POWER alone.
    for (const char* name : {"Vol_up", "KEY_POWER ", "KEY_POWER_2", "_ "}) {
        EXPECT_NE(written.text.find("          " + std::string(name)), std::string::npos)
            << name << "\n"
            << written.text;
    }
    EXPECT_EQ(value_of(written.text, "name"), "living_room");
    const std::vector<std::string> notes = {
        "the code 'Vol up' is written as Vol_up: a lircd.conf name is one word",
        "another code is named KEY_POWER already: this one is written as KEY_POWER_2",
        "the code '#' is written as _: a lircd.conf name is one word"};
    EXPECT_EQ(written.notes, notes);
    // A code's name is repaired with a note, but a remote's name of two words is refused.
    EXPECT_FALSE(write_remote_as("lircd", {{"KEY_POWER", nec}}, [] {
                     WriteOptions o;
                     o.remote_name = "two words";
                     return o;
                 }()).ok);
}

// What LIRC sends for a decoded code, with the parts of lircd.conf that
// irrecord writes and older remotes use: pre_data and post_data, pre and
// post pairs, REVERSE, '#' within a name, a code named end.
TEST(ReadLircd, SendsEachDecodedCodeAsLircDoes) {
    // "end 0x8" is a code and "end codes" closes the block, so the reader cannot stop at the first
    // word. Likewise the '#' inside KEY_# belongs to the name, while the one after a space starts
    // a comment.
    const char* const remote =
        "begin remote\n"
        "  name  small\n  bits  4\n  flags SPACE_ENC|REVERSE\n"
        "  header  1000 500\n  one  100 300\n  zero  100 100\n  ptrail 100\n"
        "  pre_data_bits 2\n  pre_data 0x1\n  post_data_bits 1\n  post_data 0x1\n"
        "  pre  700 700\n  post 800 800\n  gap 20000\n  frequency 40000\n"
        "  begin codes\n"
        "    KEY_# 0x3   # a comment after it\n"
        "    end 0x8\n"
        "  end codes\nend remote\n";
    // REVERSE: each part least significant bit first. pre_data 01 as 10,
    // the code 0011 as 1100, post_data 1.
    const auto bits = [](const char* sent) {
        // Builds the expected durations from a picture of the bits, where '|' is a pair between
        // two parts. At the first '|' the list holds 6 entries, header and two bits, so both
        // pushes see a size under 8 and add 700; at the second it holds 16 and gets 800 twice. The
        // mark at the end is ptrail.
        std::vector<uint32_t> d = {1000, 500};
        for (const char* c = sent; *c != '\0'; ++c) {
            if (*c == '|') {
                d.push_back(d.size() < 8 ? 700 : 800);
                d.push_back(d.size() < 8 ? 700 : 800);
                continue;
            }
            d.push_back(100);
            d.push_back(*c == '1' ? 300 : 100);
        }
        d.push_back(100);
        return d;
    };
    const ReadResult hash = read_as("lircd", remote, "KEY_#");
    ASSERT_TRUE(hash.ok) << hash.error;
    EXPECT_EQ(hash.signal.carrier_hz, 40000u);
    EXPECT_EQ(hash.signal.durations_us, bits("10|1100|1"));
    const ReadResult end = read_as("lircd", remote, "end");
    ASSERT_TRUE(end.ok) << end.error;
    EXPECT_EQ(end.signal.durations_us, bits("10|0001|1"));

    // RC5 and RC6: bi-phase in halves of one, LIRC's 1 dark first, RC6's
    // bits of rc6_mask twice as long.
    const ReadResult rc5 = read_as(
        "lircd",
        "begin remote\n bits 3\n flags RC5\n one 500 500\n zero 500 500\n plead 500\n"
        " begin codes\n K 0x5\n end codes\nend remote\n");
    // Neighbouring halves of the same kind run together into one duration: the light end of the
    // first 1 and the light start of the 0 make 1000 us, and so do the two dark halves after them.
    ASSERT_TRUE(rc5.ok) << rc5.error;
    // plead, then 1 (dark, light), 0 (light, dark), 1 (dark, light).
    EXPECT_EQ(rc5.signal.durations_us, (std::vector<uint32_t>{500, 500, 1000, 1000, 500}));
    const ReadResult rc6 = read_as(
        "lircd",
        "begin remote\n bits 3\n flags RC6\n header 2000 700\n one 400 400\n zero 400 400\n"
        " rc6_mask 0x2\n begin codes\n K 0x1\n end codes\nend remote\n");
    // The mask 0x2 picks the middle of the three bits, whose halves last 800 us. Its dark half
    // joins the dark 400 us that open the final 1, which gives the 1200.
    ASSERT_TRUE(rc6.ok) << rc6.error;
    // 0 (light, dark), wide 0 (light, dark twice as long), 1 (dark, light).
    EXPECT_EQ(rc6.signal.durations_us,
              (std::vector<uint32_t>{2000, 700, 400, 400, 800, 1200, 400}));
}

}  // namespace
