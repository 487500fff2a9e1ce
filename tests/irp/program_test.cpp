#include "irtool/irp/program.h"

#include <gtest/gtest.h>

#include "irtool/irp/notation.h"

namespace {

bool compiles(const std::string& text, irp::Plan& plan, std::string& why) {
    irp::Irp irp;
    if (!irp::parse_irp(text, irp, why)) return false;
    return irp::compile(std::move(irp), plan, why);
}

TEST(Program, RefusesStreamsThatCannotBeCutIntoParts) {
    const struct Case {
        const char* irp;
        const char* why;
    } cases[] = {
        {"{38k}<1,-1|1,-3>((1)*,(2)*)", "more than one repeating stream"},
        {"{38k}<1,-1|1,-3>(((1)*)2)", "the repeating stream lies in a counted stream"},
        {"{38k}<1,-1|1,-3>(([A=1][A=2],1),([A=1][A=2],2))",
         "variations in more than one stream, none of them repeating"},
        {"{38k}(D:8)[D:0..255]", "a bitfield with no bitspec in effect"},
        {"{38k,msb}<1|-1|2|-2>(D:3)[D:0..7]", "bitfields of 3 bits in a row, sent in symbols of 2"},
        {"{38k}<1|-1|2|-2>(D:3,E:3)[D:0..7,E:0..7]",
         "a bitfield of 3 bits sent least significant first in symbols of 2"},
        {"{38k}<1,-1|1,-3>(D:70)[D:0..255]", "a bitfield of 70 bits"},
        {"{38k}<1,-1|1,-3>(D:8,X)[D:0..255]", "'X' is no parameter and has no definition"},
    };
    for (const Case& c : cases) {
        irp::Plan plan;
        std::string why;
        EXPECT_FALSE(compiles(c.irp, plan, why)) << c.irp;
        EXPECT_EQ(why, c.why) << c.irp;
    }
}

// Decoding needs durations and widths that do not hang on the parameters
// it reads: Zenith's width D is one only when a definition fixes it.
TEST(Program, SaysWhatItCannotDecode) {
    irp::Plan plan;
    std::string why;
    ASSERT_TRUE(
        compiles("{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1:2|2:2>(F:D),-90m)*[S:0..1,F:0..255,D:5..8]",
                 plan, why))
        << why;
    EXPECT_FALSE(plan.decodable);
    EXPECT_EQ(plan.not_decodable, "durations or widths that depend on the parameter 'D'");
    ASSERT_TRUE(
        compiles("{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1:2|2:2>(F:D),-90m)*{D=5}[S:0..1,F:0..31]",
                 plan, why));
    EXPECT_TRUE(plan.decodable);
    EXPECT_TRUE(plan.copies[1].constant);
}

// Bitspecs of fixed bitfields are durations when compiled; bitfields of
// fixed values send their symbols.
TEST(Program, ExpandsWhatIsFixed) {
    irp::Plan plan;
    std::string why;
    ASSERT_TRUE(compiles("{0k,388}<1,-3|3,-1>(<0:2|2:2>(D:2),40:7)*[D:0..3]", plan, why)) << why;
    ASSERT_EQ(plan.bitspecs.size(), 2u);
    const irp::CompiledBitspec& inner = plan.bitspecs[1];
    ASSERT_TRUE(inner.simple);
    EXPECT_EQ(inner.durations[0], (std::vector<double>{388, -1164, 388, -1164}));
    EXPECT_EQ(inner.durations[1], (std::vector<double>{388, -1164, 1164, -388}));
    EXPECT_TRUE(plan.bitspecs[0].pairs);
    const irp::Instruction* fixed = nullptr;
    for (const irp::Instruction& in : plan.copies[1].code) {
        if (in.code == irp::Code::bits && !in.fixed.empty()) fixed = &in;
    }
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->fixed, (std::vector<uint8_t>{0, 0, 0, 1, 0, 1, 0}));  // 40, lsb first
}

}  // namespace
