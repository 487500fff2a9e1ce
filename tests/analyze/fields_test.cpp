#include "irtool/analyze/fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace analyze;

// Payload bits of bytes, each byte's first bit its lowest.
std::vector<uint8_t> lsb_bytes(std::initializer_list<uint64_t> bytes) {
    std::vector<uint8_t> bits;
    for (uint64_t b : bytes)
        for (int i = 0; i < 8; ++i) bits.push_back((b >> i) & 1);
    return bits;
}

const Field* field_at(const Layout& l, int first) {
    for (const Field& f : l.fields)
        if (f.first == first) return &f;
    return nullptr;
}

// NEC-like: device, subdevice, command and its complement.
std::vector<std::vector<uint8_t>> nec_payloads(std::initializer_list<uint64_t> commands) {
    std::vector<std::vector<uint8_t>> p;
    for (uint64_t f : commands) p.push_back(lsb_bytes({0x20, 0xDF, f, ~f & 255}));
    return p;
}

TEST(FindFields, DeviceCommandAndComplement) {
    Layout l =
        find_fields(nec_payloads({0x10, 0x2E, 0xC4, 0x87, 0x5A, 0xF1}), {{0, 32}}, false, false);
    ASSERT_NE(field_at(l, 0), nullptr);
    EXPECT_EQ(field_at(l, 0)->kind, FieldKind::constant);
    EXPECT_EQ(field_at(l, 0)->value, 0xDF20u);  // the 16 fixed bits, lsb first
    ASSERT_NE(field_at(l, 16), nullptr);
    EXPECT_EQ(field_at(l, 16)->kind, FieldKind::free);
    EXPECT_EQ(field_at(l, 16)->width, 8);
    ASSERT_NE(field_at(l, 24), nullptr);
    EXPECT_EQ(field_at(l, 24)->kind, FieldKind::complement);
    EXPECT_EQ(field_at(l, 24)->source_first, 16);
    EXPECT_EQ(field_at(l, 24)->width, 8);
    EXPECT_TRUE(l.checksums.empty());
}

TEST(FindFields, ClaimsNoRelationTheSignalsCannotShow) {
    // Two commands: the complement could be chance.
    Layout two = find_fields(nec_payloads({0x10, 0x11}), {{0, 32}}, false, false);
    for (const Field& f : two.fields) EXPECT_NE(f.kind, FieldKind::complement);
    // Random bytes: no relation, no checksum.
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> noise;
    for (int i = 0; i < 8; ++i)
        noise.push_back(lsb_bytes(
            {random() & 255, random() & 255, random() & 255, random() & 255, random() & 255}));
    Layout l = find_fields(noise, {{0, 40}}, false, false);
    EXPECT_TRUE(l.checksums.empty());
    for (const Field& f : l.fields) EXPECT_EQ(f.kind, FieldKind::free);
}

TEST(FindFields, ChecksumsOfBytesAndNibbles) {
    struct Case {
        const char* what;
        std::function<uint64_t(uint64_t a, uint64_t b, uint64_t c)> check;
        ChecksumOp op;
        int width;
        int chunk;
        uint64_t constant;
    };
    const Case cases[] = {
        {"sum", [](uint64_t a, uint64_t b, uint64_t c) { return (a + b + c) & 255; },
         ChecksumOp::sum, 8, 8, 0},
        {"sum and a constant",
         [](uint64_t a, uint64_t b, uint64_t c) { return (a + b + c + 0x55) & 255; },
         ChecksumOp::sum, 8, 8, 0x55},
        {"XOR", [](uint64_t a, uint64_t b, uint64_t c) { return a ^ b ^ c; },
         ChecksumOp::exclusive_or, 8, 8, 0},
        {"complement of the sum",
         [](uint64_t a, uint64_t b, uint64_t c) { return ~(a + b + c) & 255; },
         ChecksumOp::negated_sum, 8, 8, 0xFF},
        {"sum of nibbles",
         [](uint64_t a, uint64_t b, uint64_t c) {
             return ((a & 15) + (a >> 4) + (b & 15) + (b >> 4) + (c & 15) + (c >> 4)) & 255;
         },
         ChecksumOp::sum, 8, 4, 0},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> payloads;
        for (int i = 0; i < 8; ++i) {
            uint64_t a = 0x12, b = random() & 255, x = random() & 255;
            payloads.push_back(lsb_bytes({a, b, x, c.check(a, b, x)}));
        }
        Layout l = find_fields(payloads, {{0, 32}}, false, false);
        ASSERT_EQ(l.checksums.size(), 1u) << c.what;
        const Checksum& s = l.checksums[0];
        EXPECT_EQ(s.target, 24) << c.what;
        EXPECT_EQ(s.op, c.op) << c.what;
        EXPECT_EQ(s.width, c.width) << c.what;
        EXPECT_EQ(s.chunk, c.chunk) << c.what;
        EXPECT_EQ(s.constant, c.constant) << c.what;
        for (const auto& p : payloads) EXPECT_TRUE(keeps_relations(l, p, false)) << c.what;
    }
}

TEST(FindFields, ChecksumInTheOtherBitOrder) {
    // A sum over bytes whose first bit is their highest: only msb shows it.
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < 8; ++i) {
        uint64_t v[3] = {random() & 255, random() & 255, 0};
        v[2] = (v[0] + v[1]) & 255;
        std::vector<uint8_t> bits;
        for (uint64_t b : v)
            for (int k = 7; k >= 0; --k) bits.push_back((b >> k) & 1);
        payloads.push_back(bits);
    }
    Layout l = find_fields(payloads, {{0, 24}}, false, false);
    EXPECT_TRUE(l.msb_first);
    ASSERT_EQ(l.checksums.size(), 1u);
    Layout fixed = find_fields(payloads, {{0, 24}}, false, true);
    EXPECT_FALSE(fixed.msb_first);
    EXPECT_TRUE(fixed.checksums.empty());
}

TEST(CompletePayload, ComputesWhatFollowsFromNewValues) {
    std::mt19937 random(11);
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < 8; ++i) {
        uint64_t f = random() & 255, g = random() & 255;
        payloads.push_back(lsb_bytes({f, ~f & 255, g, (f + g + 7) & 255}));
    }
    Layout l = find_fields(payloads, {{0, 32}}, false, false);
    // New values, relations left stale: completing them computes them again.
    std::vector<uint8_t> fresh = lsb_bytes({0xA5, 0x00, 0x3C, 0x00});
    std::vector<uint8_t> done = complete_payload(l, fresh);
    EXPECT_EQ(done, lsb_bytes({0xA5, 0x5A, 0x3C, (0xA5 + 0x3C + 7) & 255}));
    EXPECT_FALSE(keeps_relations(l, fresh, false));
    EXPECT_TRUE(keeps_relations(l, done, false));
}

TEST(RawLayout, ThirtyTwoBitsAtMostOrBytes) {
    Layout short_one = raw_layout({{0, 40}}, false);
    ASSERT_EQ(short_one.fields.size(), 2u);
    EXPECT_EQ(short_one.fields[0].name, "A");
    EXPECT_EQ(short_one.fields[0].width, 20);
    EXPECT_EQ(short_one.fields[1].name, "B");
    Layout long_one = raw_layout({{0, 70}}, false);
    ASSERT_EQ(long_one.fields.size(), 9u);
    EXPECT_EQ(long_one.fields[8].name, "B8");
    EXPECT_EQ(long_one.fields[8].width, 6);
}

}  // namespace
