#include "irtool/irp/notation.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

irp::Irp parsed(const std::string& text) {
    irp::Irp irp;
    std::string why;
    EXPECT_TRUE(irp::parse_irp(text, irp, why)) << text << ": " << why;
    return irp;
}

TEST(Notation, ReadsTheGeneralPartInAnyOrder) {
    const struct Case {
        const char* irp;
        double frequency_hz;
        double unit_us;
        bool msb;
        int duty;
    } cases[] = {
        {"{38.4k,564}<1,-1|1,-3>(1)", 38400, 564, false, -1},
        {"{36k,msb,889}<1,-1|-1,1>(1)", 36000, 889, true, -1},
        {"{37.9k,527,33%}<1,-1|1,-3>(1)", 37900, 527, false, 33},
        {"{780,38k}<1,-1|1,-2>(1)", 38000, 780, false, -1},
        {"{300,msb}<-1,1|1,-1>(1)", 38000, 300, true, -1},  // no carrier given: 38 kHz
        {"{0k,12}<1,-3.3m|1,-4.7m>(1)", 0, 12, false, -1},
        {"{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>(1)", 36000, 1e6 / 36000, true, -1},
        {"{35.7k}<308,-881|669,-520>(1)", 35700, 1, false, -1},
        {"{}<1,-1|1,-3>(1)", 38000, 1, false, -1},
    };
    for (const Case& c : cases) {
        const irp::Irp irp = parsed(c.irp);
        EXPECT_DOUBLE_EQ(irp.general.frequency_hz, c.frequency_hz) << c.irp;
        EXPECT_DOUBLE_EQ(irp.general.unit_us, c.unit_us) << c.irp;
        EXPECT_EQ(irp.general.msb, c.msb) << c.irp;
        EXPECT_EQ(irp.general.duty_percent, c.duty) << c.irp;
    }
}

// Decimal numbers come out as strtod rounds them, those the engine works out
// itself (up to 2^53 and 22 decimals) and longer ones alike.
TEST(Notation, ReadsDecimalsAsStrtodRoundsThem) {
    const char* const numbers[] = {
        "564",
        "38.4",
        "0.1",
        ".5",
        "5.",
        "889.0000001",
        "1.0000000000000000000001",
        "9007199254740992",
        "9007199254740993",
        "123456789.123456789",
        "0.30000000000000004",
    };
    for (const char* number : numbers) {
        const irp::Irp irp = parsed(std::string("{") + number + "}<1,-1|1,-3>(1)");
        EXPECT_EQ(irp.general.unit_us, std::strtod(number, nullptr)) << number;
    }
}

TEST(Notation, ReadsParametersDefinitionsAndComments) {
    const irp::Irp irp = parsed(
        "{36k,444,msb}<-1,1|1,-1>(6,-2,1:1,6:3,<-2,2|2,-2>(T:1),D:8,S:8,F:8,-100m/*???*/)* "
        "{OEM1=128, C = D ^ S}\n  [D:0..255, S:0..255=255-D, F:0..0xFF, T@:0..1=0, "
        "X:0..UINT32_MAX]");
    ASSERT_EQ(irp.parameters.size(), 5u);
    const irp::Parameter& s = irp.parameters[1];
    EXPECT_EQ(irp.pool.name(s.name), "S");
    EXPECT_EQ(s.max, 255u);
    EXPECT_EQ(irp.pool.text(s.default_node), "255-D");
    EXPECT_EQ(irp.parameters[2].max, 255u);
    EXPECT_TRUE(irp.parameters[3].persistent);
    EXPECT_FALSE(irp.parameters[0].persistent);
    EXPECT_EQ(irp.parameters[4].max, 0xFFFFFFFFu);
    ASSERT_EQ(irp.definitions.size(), 2u);
    EXPECT_EQ(irp.pool.text(irp.definitions[1].node), "D^S");
    EXPECT_TRUE(irp.streams[0].infinite);
    EXPECT_EQ(irp.streams[0].min_copies, 0);
    ASSERT_EQ(irp.bitspecs.size(), 2u);  // the stream's and the trailer bit's
}

// Each kind of item, as the public database's protocols write them.
TEST(Notation, ReadsEveryKindOfItem) {
    const irp::Irp irp = parsed(
        "{455k,3125,msb}<200u,-zeroGap,zeroGap=2,oneGap=3|200u,-oneGap,zeroGap=1,oneGap=2>"
        "(T=0,(200u,-1,^108m,16p,-4.5,D:9,~F:1:6,F:-6,(D-1):4,N:D,[P=0][][P=2],(1,-2)3+)+)"
        "{zeroGap=1,oneGap=3}[D:0..511,F:0..255,N:0..15]");
    const std::vector<irp::Item>& items = irp.streams[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, irp::ItemKind::assignment);
    const irp::Stream& copy = irp.streams[size_t(items[1].index)];
    EXPECT_TRUE(copy.infinite);
    EXPECT_EQ(copy.min_copies, 1);
    const irp::ItemKind kinds[] = {
        irp::ItemKind::duration, irp::ItemKind::duration,  irp::ItemKind::duration,
        irp::ItemKind::duration, irp::ItemKind::duration,  irp::ItemKind::bitfield,
        irp::ItemKind::bitfield, irp::ItemKind::bitfield,  irp::ItemKind::bitfield,
        irp::ItemKind::bitfield, irp::ItemKind::variation, irp::ItemKind::stream};
    ASSERT_EQ(copy.items.size(), sizeof kinds / sizeof kinds[0]);
    for (size_t i = 0; i < copy.items.size(); ++i) EXPECT_EQ(copy.items[i].kind, kinds[i]) << i;
    EXPECT_EQ(copy.items[0].duration.unit, irp::DurationUnit::microseconds);
    EXPECT_EQ(copy.items[1].duration.kind, irp::DurationKind::gap);
    EXPECT_EQ(copy.items[2].duration.kind, irp::DurationKind::extent);
    EXPECT_EQ(copy.items[2].duration.unit, irp::DurationUnit::milliseconds);
    EXPECT_EQ(copy.items[3].duration.unit, irp::DurationUnit::periods);
    EXPECT_DOUBLE_EQ(copy.items[4].duration.number, 4.5);
    EXPECT_EQ(irp.pool.text(copy.items[6].node), "~F:1:6");
    EXPECT_TRUE(irp.pool.node(copy.items[7].node).reverse);
    EXPECT_EQ(irp.pool.text(copy.items[8].node), "(D-1):4");
    EXPECT_EQ(irp.pool.text(copy.items[9].node), "N:D");
    const irp::Variation& v = irp.variations[size_t(copy.items[10].index)];
    ASSERT_EQ(v.alternatives.size(), 3u);
    EXPECT_EQ(v.alternatives[1], -1);
    const irp::Stream& counted = irp.streams[size_t(copy.items[11].index)];
    EXPECT_EQ(counted.min_copies, 3);
    EXPECT_TRUE(counted.infinite);
    // The gap named zeroGap, and the entry's assignments to it.
    const irp::Stream& zero = irp.streams[size_t(irp.bitspecs[0].entries[0])];
    ASSERT_EQ(zero.items.size(), 4u);
    EXPECT_EQ(irp.pool.name(zero.items[1].duration.name), "zeroGap");
    EXPECT_EQ(zero.items[2].kind, irp::ItemKind::assignment);
}

TEST(Notation, SaysWhereAnIrpGoesWrong) {
    const struct Case {
        const char* irp;
        const char* why;
    } cases[] = {
        {"", "at 1: expected '{'"},
        {"{38k}<1,-1|1,-3>", "at 17: expected '(': the protocol's stream"},
        {"{38k}<1,-1|1,-3|1,-5>(1)", "at 22: a bitspec has 2, 4, 8 or 16 entries, not 3"},
        {"{38k}<1,-1|1,-3>(1,-1", "at 22: expected ',' or ')'"},
        {"{38k}<1,-1|1,-3>(D:8)[D:0..255", "at 31: expected ']'"},
        {"{38k}<1,-1|1,-3>(D:8)[D:9..3]", "at 29: the range of 'D' is empty"},
        {"{38k}<1,-1|1,-3>(D:8)[D:0..255,D:0..3]", "at 38: 'D' is given twice"},
        {"{38k}<1,-1|1,-3>(1,-2x)", "at 22: expected a unit: m, u or p"},
        {"{38k}<1,-1|1,-3>(1)extra", "at 20: unexpected text after the IRP"},
        {"{0k,2p}<1,-1|1,-3>(1)", "at 8: a unit in carrier periods needs a carrier"},
        {"{38k,120%}<1,-1|1,-3>(1)", "at 10: a duty cycle lies between 0 and 100 %"},
        {"{38k}<1,-1|1,-3>([P=0],1)", "at 23: a variation has two or three alternatives"},
        {"{38k}<1,-1|1,-3>(1){A=1,A=2}", "at 28: 'A' is defined twice"},
    };
    for (const Case& c : cases) {
        irp::Irp irp;
        std::string why;
        EXPECT_FALSE(irp::parse_irp(c.irp, irp, why)) << c.irp;
        EXPECT_EQ(why, c.why) << c.irp;
    }
}

// A hostile input ends with a message, not a stack overflow.
TEST(Notation, RefusesNestingWithoutEnd) {
    irp::Irp irp;
    std::string why;
    EXPECT_FALSE(irp::parse_irp("{38k}<1,-1|1,-3>" + std::string(100000, '('), irp, why));
    EXPECT_NE(why.find("nested too deeply"), std::string::npos) << why;
    EXPECT_FALSE(irp::parse_irp("{38k}<1,-1|1,-3>(D:" + std::string(100000, '(') + ")", irp, why));
    EXPECT_NE(why.find("nested too deeply"), std::string::npos) << why;
}

}  // namespace
