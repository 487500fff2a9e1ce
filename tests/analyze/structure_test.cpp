#include "irtool/analyze/structure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/analyze/synth.h"

namespace {

using namespace analyze;

using synth::bits;
using synth::item;
using synth::units;

BitCode code(std::initializer_list<std::pair<int, int>> symbols, double unit, int per = 1) {
    BitCode s;
    s.bits_per_symbol = per;
    for (auto [a, b] : symbols) s.symbols.push_back({units(a, unit), units(b, unit)});
    return s;
}

std::vector<uint8_t> payload_of(uint64_t value, int count) {
    std::vector<uint8_t> p;
    for (int i = 0; i < count; ++i) p.push_back((value >> i) & 1);
    return p;
}

std::vector<uint32_t> rounded(const std::vector<double>& runs) {
    std::vector<uint32_t> r;
    for (double d : runs) r.push_back(uint32_t(std::lround(d)));
    return r;
}

double sum(const std::vector<double>& runs, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += runs[i];
    return s;
}

TEST(Render, SendsFramesWithTheirExtentsAndTheDittoOnce) {
    Structure s = synth::nec_structure();
    auto runs = render(s, payload_of(0xEF10DF20, 32));
    ASSERT_EQ(runs.size(), 68u + 4u);
    EXPECT_DOUBLE_EQ(runs[0], 9024);
    EXPECT_DOUBLE_EQ(runs[1], 4512);
    EXPECT_DOUBLE_EQ(runs[3], 564);              // bit 0 of 0x20 is 0
    EXPECT_DOUBLE_EQ(runs[13], 1692);            // bit 5 is 1
    EXPECT_DOUBLE_EQ(sum(runs, 0, 68), 108000);  // the extent fills the frame
    EXPECT_DOUBLE_EQ(runs[68], 9024);
    EXPECT_DOUBLE_EQ(sum(runs, 68, 72), 108000);
    EXPECT_TRUE(render(s, payload_of(0, 31)).empty()) << "a payload of the wrong length";
}

TEST(Render, JoinsBiphaseHalvesAndRepeatsAPlusFrame) {
    // RC5-like: {36k,msb,889}<1,-1|-1,1>(1,A:4,-20m)+
    Structure s;
    s.unit_us = 889;
    s.msb_first = true;
    s.bit_codes = {code({{1, -1}, {-1, 1}}, 889)};
    Frame f;
    f.elements = {item(1, 889), bits(4)};
    f.ending = Ending::gap;
    f.ending_us = 20000;
    s.frames = {f};
    s.repeat = Repeat::plus;
    // Bits 1 0 0 1: +1 | -1 +1 | +1 -1 | +1 -1 | -1 +1
    auto runs = render(s, {1, 0, 0, 1});
    std::vector<double> frame = {889, 889, 1778, 889, 889, 1778, 889};
    std::vector<double> expected = frame;
    expected.push_back(20000);
    expected.insert(expected.end(), frame.begin(), frame.end());
    expected.push_back(20000);
    EXPECT_EQ(runs, expected);
}

TEST(Render, ExtentFromTheFirstFrameSpansBoth) {
    // Samsung36-like: (8,-8,A:4,1,-9,B:4,1,^50m) cut into two frames.
    Structure s;
    s.unit_us = 500;
    s.bit_codes = {code({{1, -1}, {1, -3}}, 500)};
    Frame first, second;
    first.elements = {item(8, 500), item(-8, 500), bits(4), item(1, 500)};
    first.ending = Ending::gap;
    first.ending_us = 4500;
    second.elements = {bits(4), item(1, 500)};
    second.ending = Ending::extent;
    second.ending_us = 50000;
    second.extent_from_first = true;
    s.frames = {first, second};
    for (uint64_t v : {0x00, 0xFF, 0x5A}) {
        auto runs = render(s, payload_of(v, 8));
        EXPECT_DOUBLE_EQ(sum(runs, 0, runs.size()), 50000) << v;
    }
}

TEST(ReadPayload, ReadsWhatItRendersAndNothingElse) {
    Structure s = synth::nec_structure();
    auto payload = payload_of(0xF708FB04, 32);
    std::vector<uint8_t> read;
    ASSERT_TRUE(read_payload(s, rounded(render(s, payload)), read, 0.01, 2));
    EXPECT_EQ(read, payload);

    // A press captured without its ditto, ending on its last mark.
    auto frame_only = rounded(render(s, payload));
    frame_only.resize(67);
    ASSERT_TRUE(read_payload(s, frame_only, read, 0.01, 2));
    EXPECT_EQ(read, payload);

    // Another protocol's frame (a lead-in of 8, not 16, units).
    auto other = rounded(render(s, payload));
    other[0] = 4512;
    EXPECT_FALSE(read_payload(s, other, read, 0.01, 2));
    // Cut short inside the bits.
    EXPECT_FALSE(
        read_payload(s, std::vector<uint32_t>(frame_only.begin(), frame_only.begin() + 40), read));
}

TEST(ReadPayload, FollowsBiphaseHalvesThatJoin) {
    Structure s;
    s.unit_us = 444;
    s.msb_first = true;
    // RC6-like, with a double-width bit: (6,-2,A:2,<-2,2|2,-2>(B:1),C:6,-30m)
    s.bit_codes = {code({{-1, 1}, {1, -1}}, 444), code({{-2, 2}, {2, -2}}, 444)};
    Frame f;
    f.elements = {item(6, 444), item(-2, 444), bits(2), bits(1, 1), bits(6)};
    f.ending = Ending::gap;
    f.ending_us = 30000;
    s.frames = {f};
    for (uint64_t v : {0x000, 0x1FF, 0x0A5, 0x15A}) {
        std::vector<uint8_t> payload;
        for (int i = 0; i < 9; ++i) payload.push_back((v >> (8 - i)) & 1);
        std::vector<uint8_t> read;
        ASSERT_TRUE(read_payload(s, rounded(render(s, payload)), read, 0.01, 2)) << v;
        EXPECT_EQ(read, payload) << v;
    }
}

}  // namespace
