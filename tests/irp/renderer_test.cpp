#include "irtool/irp/renderer.h"

#include <gtest/gtest.h>

#include "irp_signals.h"

namespace {

using irp::NamedValue;

// The public IRP database's protocols, rendered as its own tool renders them
// (Pronto codes from IrpTransmogrifier's protocol tests): each case shows a
// part of the notation at work.
TEST(Renderer, RendersAsThePublicDatabaseDoes) {
    const struct Case {
        const char* what;
        const char* irp;
        std::vector<NamedValue> parameters;
        const char* pronto;
    } cases[] = {
        {"pulse distance, a complement, an extent, a repeat of its own (NEC1)",
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
         "[D:0..255,S:0..255=255-D,F:0..255]",
         {{"D", 12}, {"S", 34}, {"F", 56}},
         "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 "
         "0016 0016 0016 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 "
         "0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 "
         "0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 "
         "0016 0041 0016 06A4 015B 0057 0016 0E6C"},
        {"a default that refers to another parameter (S=255-D)",
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
         "[D:0..255,S:0..255=255-D,F:0..255]",
         {{"D", 12}, {"F", 56}},
         "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 "
         "0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 0016 0016 0041 0016 0041 "
         "0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 "
         "0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 "
         "0016 0041 0016 05F7 015B 0057 0016 0E6C"},
        {"bi-phase, msb first, a bit of a shifted complement (RC5)",
         "{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)"
         "[D:0..31,F:0..127,T@:0..1=0]",
         {{"D", 12}, {"F", 56}},
         "0000 0073 0000 000B 0020 0020 0040 0020 0020 0040 0020 0020 0040 0020 0020 0040 0020 "
         "0020 0020 0020 0040 0020 0020 0020 0020 0CC8"},
        {"a bitspec of its own for one bit (RC6's trailer bit)",
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,0:3,<-2,2|2,-2>(T:1),D:8,F:8,^107m)*,T=1-T) "
         "[D:0..255,F:0..255,T@:0..1=0]",
         {{"D", 12}, {"F", 34}},
         "0000 0073 0000 0013 0060 0020 0010 0020 0010 0010 0010 0010 0010 0020 0020 0010 0010 "
         "0010 0010 0010 0010 0010 0020 0010 0010 0020 0010 0010 0010 0010 0010 0010 0020 0020 "
         "0010 0010 0010 0010 0020 0020 0010 0BCD"},
        {"two bits a symbol, a unit in carrier periods (Nokia32)",
         "{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>((15,-10,D:8,S:8,T:1,X:7,F:8,6,^100m)*,T=1-T) "
         "[D:0..255,S:0..255,F:0..255,T@:0..1=0,X:0..127]",
         {{"D", 12}, {"S", 56}, {"F", 34}, {"T", 0}, {"X", 78}},
         "0000 0073 0000 0012 000F 000A 0006 000A 0006 000A 0006 001C 0006 000A 0006 000A 0006 "
         "001C 0006 0016 0006 000A 0006 0010 0006 000A 0006 001C 0006 0016 0006 000A 0006 0016 "
         "0006 000A 0006 0016 0006 0C86"},
        {"assignments around a `+` copy and a checksum definition (Amino)",
         "{37.3k,268,msb}<-1,1|1,-1>(T=1,(7,-6,3,D:4,1:1,T:1,1:2,0:8,F:8,15:4,C:4,-79m,T=0)+)"
         "{C =(D:4+4*T+9+F:4+F:4:4+15)&15} [D:0..15,F:0..255]",
         {{"D", 12}, {"F", 34}},
         "0000 006F 001C 001C 0046 003C 0028 000A 000A 0014 000A 000A 0014 000A 000A 0014 0014 "
         "0014 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A "
         "000A 000A 0014 0014 000A 000A 000A 000A 0014 0014 0014 000A 000A 000A 000A 000A 000A "
         "000A 000A 000A 000A 0014 000A 000A 000A 0B83 0046 003C 0028 000A 000A 0014 000A 000A "
         "0014 0014 000A 000A 0014 0014 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A 000A "
         "000A 000A 000A 000A 000A 000A 000A 0014 0014 000A 000A 000A 000A 0014 0014 0014 000A "
         "000A 000A 000A 000A 000A 000A 000A 0014 000A 000A 000A 000A 000A 0B83"},
        {"bitfields of expressions through a nested bitspec, no carrier (arctech)",
         "{0k,388}<1,-3|3,-1>(<0:2|2:2>((D-1):4,(S-1):4),40:7,F:1,0:1,-10.2m)*"
         "[D:1..16,S:1..16,F:0..1]",
         {{"D", 12}, {"S", 9}, {"F", 0}},
         "0100 000A 0000 0019 00A1 01E2 01E2 00A1 00A1 01E2 01E2 00A1 00A1 01E2 00A1 01E2 00A1 "
         "01E2 01E2 00A1 00A1 01E2 00A1 01E2 00A1 01E2 00A1 01E2 00A1 01E2 00A1 01E2 00A1 01E2 "
         "01E2 00A1 00A1 01E2 00A1 01E2 00A1 01E2 01E2 00A1 00A1 01E2 01E2 00A1 00A1 01E2 00A1 "
         "01E2 00A1 1267"},
        {"sixteen entries, durations in microseconds, a variation, infinite bitfields (XMP)",
         "{38k,136,msb}<210u,-760u|210u,-896u|210u,-1032u|210u,-1168u|210u,-1304u|210u,-1449u|"
         "210u,-1576u|210u,-1712u|210u,-1848u|210u,-1984u|210u,-2120u|210u,-2256u|210u,-2392u|"
         "210u,-2528u|210u,-2664u|210u,-2800u>([T=0][T=8],S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,"
         "-13.8m,S:4:4,C2:4,T:4,S:4,F:16,210u,-80.4m){ C1=-(S+S::4+15+OEM+OEM::4+D+D::4), "
         "C2=-(S+S::4+T+F+F::4+F::8+F::12) }[F:0..65535,D:0..255,S:0..255,OEM:0..255=68]",
         {{"D", 12}, {"S", 56}, {"F", 34}},
         "0000 006D 0012 0012 0008 002C 0008 0027 0008 0046 0008 006A 0008 0032 0008 0032 0008 "
         "001D 0008 005B 0008 020C 0008 002C 0008 0022 0008 001D 0008 0046 0008 001D 0008 001D "
         "0008 0027 0008 0027 0008 0BEF 0008 002C 0008 0027 0008 0046 0008 006A 0008 0032 0008 "
         "0032 0008 001D 0008 005B 0008 020C 0008 002C 0008 004B 0008 0046 0008 0046 0008 001D "
         "0008 001D 0008 0027 0008 0027 0008 0BEF"},
        {"a variation with no repeat mark: the first frame's lead-in differs (DirecTV)",
         "{38k,600,msb}<1,-1|1,-2|2,-1|2,-2>([10][5],-2,D:4,F:8,C:4,1,-50)"
         "{C=7*(F:2:6)+5*(F:2:4)+3*(F:2:2)+(F:2)}[D:0..15,F:0..255]",
         {{"D", 12}, {"F", 34}},
         "0000 006D 000A 000A 00E4 002E 002E 002E 0017 0017 0017 0017 002E 0017 0017 0017 002E "
         "0017 002E 002E 0017 0017 0017 0474 0072 002E 002E 002E 0017 0017 0017 0017 002E 0017 "
         "0017 0017 002E 0017 002E 002E 0017 0017 0017 0474"},
    };
    for (const Case& c : cases) {
        const irp::Plan plan = plan_of(c.irp);
        irp::Rendering r;
        std::string why;
        ASSERT_TRUE(irp::render(plan, c.parameters, r, why)) << c.what << ": " << why;
        EXPECT_TRUE(about_equal(r.intro, pronto_part(c.pronto, 0)))
            << c.what << "\n  intro " << text_of(r.intro) << "\n   want "
            << text_of(pronto_part(c.pronto, 0));
        EXPECT_TRUE(about_equal(r.repeat, pronto_part(c.pronto, 1)))
            << c.what << "\n  repeat " << text_of(r.repeat) << "\n    want "
            << text_of(pronto_part(c.pronto, 1));
        EXPECT_TRUE(r.ending.empty()) << c.what << ": " << text_of(r.ending);
    }
}

TEST(Renderer, WritesNecFramesToTheMicrosecond) {
    const irp::Plan plan = plan_of(
        "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
        "[D:0..255,S:0..255=255-D,F:0..255]");
    irp::Rendering r;
    std::string why;
    ASSERT_TRUE(irp::render(plan, {{"D", 12}, {"S", 34}, {"F", 56}}, r, why)) << why;
    // D, S, F and ~F least significant bit first; 12 ones and 20 zeros, so
    // the frame lasts 63732 us and its extent leaves 44268 of the 108 ms.
    EXPECT_EQ(text_of(r.intro), "+9024 -4512 " +
                                    pulses("00110000"
                                           "01000100"
                                           "00011100"
                                           "11100011",
                                           564, 564, 1692) +
                                    " +564 -44268");
    EXPECT_EQ(text_of(r.repeat), "+9024 -2256 +564 -96156");
    EXPECT_EQ(r.carrier_hz, 38400);
    EXPECT_EQ(r.duty_percent, -1);
}

// A toggle (T@) comes back as the next press takes it; the given value wins
// over the default.
TEST(Renderer, HandsBackTheToggleForTheNextPress) {
    const irp::Plan plan = plan_of(
        "{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)"
        "[D:0..31,F:0..127,T@:0..1=0]");
    std::string why;
    irp::Rendering first, second;
    ASSERT_TRUE(irp::render(plan, {{"D", 12}, {"F", 56}}, first, why)) << why;
    ASSERT_EQ(first.persistent.size(), 1u);
    EXPECT_EQ(first.persistent[0], (NamedValue{"T", 1}));
    ASSERT_TRUE(irp::render(plan, {{"D", 12}, {"F", 56}, first.persistent[0]}, second, why));
    EXPECT_EQ(second.persistent[0], (NamedValue{"T", 0}));
    // T is the third bit: 0 then 1 moves the first long mark.
    EXPECT_EQ(text_of(first.repeat).substr(0, 22), "+889 -889 +1778 -889 +");
    EXPECT_EQ(text_of(second.repeat).substr(0, 22), "+889 -889 +889 -889 +1");
}

// Where a protocol's stream begins with a gap (a bi-phase start bit's dark
// half), the gap moves to the end of the sequence, so that each copy starts
// with its mark and the copies still follow each other 114 ms apart.
TEST(Renderer, MovesALeadingGapToTheEnd) {
    const irp::Plan plan = plan_of("{36k,msb,889}<1,-1|-1,1>((1:1,D:2,^114m)*)[D:0..3]");
    irp::Rendering r;
    std::string why;
    ASSERT_TRUE(irp::render(plan, {{"D", 2}}, r, why)) << why;
    // -889 +889 | -889 +889 | +889 -889, then the extent: 114000 - 5334.
    EXPECT_EQ(text_of(r.repeat), "+889 -889 +1778 -" + std::to_string(889 + 108666 + 889));
    uint64_t total = 0;
    for (uint32_t d : r.repeat) total += d;
    EXPECT_EQ(total, 114000u);
}

// The parts of a protocol with a variation in three alternatives, an ending
// and a counted stream, checked against the notation's reading: OrtekMCE's
// P is 0 in the first frame, 1 in the repeats and 2 in the last.
// The symbols of a rendering, for pictures: where each lies in its part and
// the bits it sends; a part's leading gap moved to its end moves them too.
TEST(Renderer, SaysWhereEachSymbolLies) {
    irp::Rendering r;
    std::string why;
    std::vector<irp::RenderedSymbol> symbols;
    ASSERT_TRUE(irp::render(plan_of("{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,"
                                    "(16,-4,1,^108m)*)[D:0..255,S:0..255=255-D,F:0..255]"),
                            {{"D", 4}, {"F", 8}}, r, why, &symbols))
        << why;
    ASSERT_EQ(symbols.size(), 32u);  // the ditto sends none
    EXPECT_EQ(symbols[0].part, 0);
    EXPECT_DOUBLE_EQ(symbols[2].start_us, 9024 + 4512 + 2 * 1128);
    EXPECT_DOUBLE_EQ(symbols[2].end_us, 9024 + 4512 + 2 * 1128 + 564 + 1692);
    EXPECT_EQ(symbols[0].bits + symbols[1].bits + symbols[2].bits, 1u);  // 4: 0 0 1 ...
    EXPECT_EQ(symbols[2].bits, 1u);
    ASSERT_TRUE(irp::render(plan_of("{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>(15,-10,D:4,F:8,6,"
                                    "-100m)*[D:0..15,F:0..255]"),
                            {{"D", 9}, {"F", 0xE4}}, r, why, &symbols))
        << why;
    ASSERT_EQ(symbols.size(), 6u);
    EXPECT_EQ(symbols[0].part, 1);  // a repeat: `*` has no intro
    EXPECT_EQ(symbols[0].width, 2);
    EXPECT_EQ(symbols[0].bits * 64 + symbols[1].bits * 16 + symbols[2].bits * 4 + symbols[3].bits,
              0x9Eu);
    // A start bit whose dark half moves to the end begins before the first
    // mark.
    ASSERT_TRUE(irp::render(plan_of("{36k,msb,889}<1,-1|-1,1>((1:1,D:2,^114m)*)[D:0..3]"),
                            {{"D", 2}}, r, why, &symbols))
        << why;
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_DOUBLE_EQ(symbols[0].start_us, -889);
    EXPECT_DOUBLE_EQ(symbols[0].end_us, 889);
    EXPECT_DOUBLE_EQ(symbols[2].end_us, 889 * 5);
}

TEST(Renderer, CutsTheSignalIntoIntroRepeatAndEnding) {
    const struct Case {
        const char* irp;
        const char* intro;
        const char* repeat;
        const char* ending;
    } cases[] = {
        {"{38.6k,480}<1,-1|-1,1>([P=0][P=1][P=2],4,-1,P:2,-10m)+[]",
         "+1920 -480 +480 -480 +480 -10480", "+1920 -960 +960 -10480",
         "+1920 -480 +480 -960 +480 -10000"},
        // A counted stream is all intro.
        {"{38k,100}<1,-1|1,-2>(1,-3,(A:1,2,-4)2)[A:0..1]",
         "+100 -300 +100 -200 +200 -400 +100 -200 +200 -400", "", ""},
        // `*` sends no copy in the intro, `+` one, `2+` two.
        {"{38k,100}<1,-1|1,-2>(5,-5,(1,-9)*)", "+500 -500", "+100 -900", ""},
        {"{38k,100}<1,-1|1,-2>(5,-5,(1,-9)+)", "+500 -500 +100 -900", "+100 -900", ""},
        {"{38k,100}<1,-1|1,-2>(5,-5,(1,-9)2+)", "+500 -500 +100 -900 +100 -900", "+100 -900", ""},
        // An empty alternative: no copy in that part (Zaptor has none in the intro).
        {"{36k,330}<-1,1|1,-1>([][T=0][T=1],8,-6,T:1,-74m)", "", "+2640 -2310 +330 -74000",
         "+2640 -1980 +330 -74330"},
        // After the repeating stream: the ending.
        {"{30.3k,512}<-1,1|1,-1>(1,-5,(1,-7)+,1,-9)", "+512 -2560 +512 -3584", "+512 -3584",
         "+512 -4608"},
    };
    for (const Case& c : cases) {
        irp::Rendering r;
        std::string why;
        ASSERT_TRUE(irp::render(plan_of(c.irp), {{"A", 1}}, r, why) ||
                    irp::render(plan_of(c.irp), {}, r, why))
            << c.irp << ": " << why;
        EXPECT_EQ(text_of(r.intro), c.intro) << c.irp;
        EXPECT_EQ(text_of(r.repeat), c.repeat) << c.irp;
        EXPECT_EQ(text_of(r.ending), c.ending) << c.irp;
    }
}

TEST(Renderer, RefusesParametersThatMakeNoSignal) {
    const irp::Plan plan = plan_of(
        "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m)[D:0..255,S:0..255=255-D,F:0..255]");
    const struct Case {
        std::vector<NamedValue> parameters;
        const char* why;
    } cases[] = {
        {{{"D", 1}}, "parameter F is missing"},
        {{{"D", 1}, {"F", 256}}, "F=256 lies outside 0..255"},
        {{{"D", -1}, {"F", 2}}, "D=-1 lies outside 0..255"},
        {{{"D", 1}, {"F", 2}, {"X", 3}}, "no parameter X"},
        {{{"D", 1}, {"F", 2}, {"D", 3}}, "parameter D given twice"},
    };
    for (const Case& c : cases) {
        irp::Rendering r;
        std::string why;
        EXPECT_FALSE(irp::render(plan, c.parameters, r, why));
        EXPECT_EQ(why, c.why);
    }
    // An extent shorter than what it ends is no signal either.
    irp::Rendering r;
    std::string why;
    EXPECT_FALSE(
        irp::render(plan_of("{38k,1000}<1,-1|1,-3>(D:8,^5m)[D:0..255]"), {{"D", 255}}, r, why));
    EXPECT_EQ(why, "a stream longer than its extent");
}

}  // namespace
