#include "irtool/analyze/irp_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "irtool/analyze/engine.h"
#include "tests/analyze/synth.h"

namespace {

using namespace analyze;

TEST(IrpNumbers, AsTheNotationWritesThem) {
    EXPECT_EQ(irp_number(564), "564");
    EXPECT_EQ(irp_number(562.5), "562.5");
    EXPECT_EQ(irp_number(38.005), "38.005");
    EXPECT_EQ(irp_number(55.55556, 2), "55.56");
    EXPECT_EQ(irp_number(-0.0001), "0");
    struct Case {
        Duration d;
        const char* text;
    };
    const Case cases[] = {
        {{true, 9024, 16}, "16"},     {{false, 4512, 8}, "-8"},
        {{true, 4500, 0}, "4500u"},   {{false, 751.4, 0}, "-751.4u"},
        {{false, 40000, 0}, "-40m"},  {{false, 39756, 0}, "-39.756m"},
        {{false, 9999, 0}, "-9999u"}, {{true, 108000, 0}, "108m"},
    };
    for (const Case& c : cases) EXPECT_EQ(irp_duration(c.d), c.text) << c.text;
}

// What the protocol engine renders for the IRP written of `s` and `l` is
// what the structure itself renders, for payloads that keep the layout's
// relations.
void expect_engine_renders(const Structure& s, const Layout& l) {
    std::string text = write_irp(s, l);
    SCOPED_TRACE(text);
    irp::Plan plan;
    std::string why;
    ASSERT_TRUE(compile_irp(text, plan, why)) << why;
    std::mt19937 random(7);
    for (int n = 0; n < 4; ++n) {
        std::vector<uint8_t> payload(size_t(s.payload_bits()));
        for (uint8_t& bit : payload) bit = uint8_t(random() & 1);
        for (const Field& f : l.fields)
            if (f.kind == FieldKind::constant)
                for (int k = 0; k < f.width; ++k)
                    payload[size_t(f.first + k)] =
                        uint8_t(f.value >> (l.msb_first ? f.width - 1 - k : k) & 1);
        payload = complete_payload(l, payload);
        std::vector<uint32_t> engine;
        ASSERT_TRUE(render_press(plan, engine_parameters(l, payload), engine, why)) << why;
        std::vector<uint32_t> own;
        for (double run : render(s, payload)) own.push_back(uint32_t(std::lround(run)));
        EXPECT_EQ(engine, own);
    }
}

using synth::bits;
using synth::item;
using synth::units;

Field named(const char* name, FieldKind kind, int first, int width, uint64_t value = 0) {
    Field f;
    f.name = name;
    f.kind = kind;
    f.first = first;
    f.width = width;
    f.value = value;
    return f;
}

Field following(FieldKind kind, int first, int width, int source) {
    Field f;
    f.kind = kind;
    f.first = first;
    f.width = width;
    f.source_first = source;
    return f;
}

TEST(WriteIrp, OneSignalAsRawFields) {
    Structure s = synth::nec_structure();
    EXPECT_EQ(write_irp(s, raw_layout({{0, 32}}, false)),
              "{38.4k,564}<1,-1|1,-3>(16,-8,A:32,1,^108m,(16,-4,1,^108m)*)[A:0..4294967295]");
    expect_engine_renders(s, raw_layout({{0, 32}}, false));
    s.carrier_hz = 0;  // unknown: the notation's default carrier
    s.msb_first = true;
    s.repeat = Repeat::none;
    s.frames.pop_back();
    s.frames[0].ending = Ending::gap;
    s.frames[0].ending_us = 40000;
    EXPECT_EQ(write_irp(s, raw_layout({{0, 32}}, true)),
              "{564,msb}<1,-1|1,-3>(16,-8,A:32,1,-40m)[A:0..4294967295]");
    expect_engine_renders(s, raw_layout({{0, 32}}, true));
}

TEST(WriteIrp, FieldsThatFollowOthersInBothBitOrders) {
    // F: bits 0-7; bits 8-11 follow F's bits at positions 4-7 (or 7 down to 4).
    struct Case {
        FieldKind kind;
        int source;
        bool msb;
        const char* text;
    };
    const Case cases[] = {
        {FieldKind::copy, 4, false, "F:4:4"},
        {FieldKind::copy, 4, true, "F:4"},
        {FieldKind::complement, 4, false, "~F:4:4"},
        {FieldKind::complement, 0, true, "~F:4:4"},
        {FieldKind::reversed, 7, false, "F:-4:4"},
        {FieldKind::reversed, 7, true, "F:-4"},
        {FieldKind::reversed_complement, 3, false, "~F:-4"},
    };
    Structure s;
    s.unit_us = 500;
    s.bit_codes = {{1, {{units(1, 500), units(-1, 500)}, {units(1, 500), units(-3, 500)}}}};
    Frame f;
    f.elements = {bits(12)};
    s.frames = {f};
    for (const Case& c : cases) {
        Layout l;
        l.msb_first = c.msb;
        s.msb_first = c.msb;
        l.fields = {named("F", FieldKind::free, 0, 8), following(c.kind, 8, 4, c.source)};
        std::string expected = std::string("{500") + (c.msb ? ",msb" : "") + "}<1,-1|1,-3>(F:8," +
                               c.text + ")[F:0..255]";
        EXPECT_EQ(write_irp(s, l), expected);
        expect_engine_renders(s, l);
    }
}

TEST(WriteIrp, ChecksumsAsDefinitionsAndFixedFieldsAsDefaults) {
    Structure s;
    s.carrier_hz = 38000;
    s.unit_us = 400;
    s.bit_codes = {{1, {{units(1, 400), units(-1, 400)}, {units(1, 400), units(-3, 400)}}}};
    Frame f;
    f.elements = {item(8, 400), item(-4, 400), bits(32), item(1, 400)};
    f.ending = Ending::gap;
    f.ending_us = 20000;
    s.frames = {f};
    s.repeat = Repeat::plus;
    Layout l;
    l.fields = {named("D", FieldKind::constant, 0, 8, 0x25), named("F", FieldKind::free, 8, 4),
                named("G", FieldKind::free, 12, 12), named("C", FieldKind::checksum, 24, 8)};
    l.fields[3].checksum = 0;
    Checksum sum;
    sum.op = ChecksumOp::sum;
    sum.summands = {0, 8, 16};
    sum.constant = 15;
    sum.target = 24;
    l.checksums = {sum};
    // The byte at 8 is F and G's low nibble; the one at 16 the rest of G.
    EXPECT_EQ(write_irp(s, l),
              "{38k,400}<1,-1|1,-3>(8,-4,D:8,F:4,G:12,C:8,1,-50)+{C=(15+D+(F+G:4*16)+G:8:4)&255}"
              "[D:0..255=37,F:0..15,G:0..4095]");
    expect_engine_renders(s, l);
    sum.op = ChecksumOp::negated_sum;
    sum.constant = 0;
    l.checksums = {sum};
    l.msb_first = true;
    s.msb_first = true;
    EXPECT_EQ(bits_expression(l, 8, 8), "(F*16+G:4:8)");
    EXPECT_NE(write_irp(s, l).find("{C=(0-(D+(F*16+G:4:8)+G:8))&255}"), std::string::npos);
    expect_engine_renders(s, l);
}

TEST(WriteIrp, DoubleWidthBitsInACodeOfTheirOwn) {
    Structure s;
    s.carrier_hz = 36000;
    s.unit_us = 444;
    s.msb_first = true;
    s.bit_codes = {{1, {{units(-1, 444), units(1, 444)}, {units(1, 444), units(-1, 444)}}},
                   {1, {{units(-2, 444), units(2, 444)}, {units(2, 444), units(-2, 444)}}}};
    Frame f;
    f.elements = {item(6, 444), item(-2, 444), bits(4), bits(1, 1), bits(16)};
    f.ending = Ending::gap;
    f.ending_us = 83912;
    s.frames = {f};
    EXPECT_EQ(write_irp(s, raw_layout({{0, 4}, {4, 1}, {5, 16}}, true)),
              "{36k,444,msb}<-1,1|1,-1>(6,-2,A:4,<-2,2|2,-2>(B:1),C:16,-83.912m)[A:0..15,B:0..1,C:"
              "0..65535]");
    expect_engine_renders(s, raw_layout({{0, 4}, {4, 1}, {5, 16}}, true));
}

}  // namespace
