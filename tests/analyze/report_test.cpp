#include "irtool/analyze/report.h"

#include <gtest/gtest.h>

namespace {

using analyze::BitRun;

std::vector<uint8_t> bits_of(const char* text) {
    std::vector<uint8_t> bits;
    for (const char* c = text; *c; ++c)
        if (*c == '0' || *c == '1') bits.push_back(uint8_t(*c - '0'));
    return bits;
}

TEST(PayloadText, BitsAndHexInBothOrders) {
    struct Case {
        const char* bits;
        std::vector<BitRun> runs;
        const char* grouped;
        const char* lsb;
        const char* msb;
    };
    const Case cases[] = {
        // NEC's address 0x20, 0xDF as sent, least significant bit first.
        {"0000010011111011", {{0, 16}}, "00000100 11111011", "20 DF", "04 FB"},
        // RC6-like runs: 4 bits, 1 double-width bit, 8 bits; a partial
        // byte as its bits make it.
        {"1000 0 00001100",
         {{0, 4}, {4, 1}, {5, 8}},
         "1000 | 0 | 00001100",
         "1 | 0 | 30",
         "8 | 0 | 0C"},
        {"1010101011", {{0, 10}}, "10101010 11", "55 3", "AA 3"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p = bits_of(c.bits);
        EXPECT_EQ(analyze::bits_text(p, c.runs), c.grouped);
        EXPECT_EQ(analyze::hex_text(p, c.runs, false), c.lsb) << c.bits;
        EXPECT_EQ(analyze::hex_text(p, c.runs, true), c.msb) << c.bits;
    }
}

TEST(Report, NoStructureListsWhatWasTried) {
    analyze::Analysis a;
    a.tried = {
        "pulse pairs: 40 kinds of mark and space pair, no 2, 4 or 16 of them of like lengths",
        "bi-phase: no runs of one or two half bits"};
    EXPECT_EQ(
        analyze::format_report(a),
        "No structure found.\nTried:\n"
        "  pulse pairs: 40 kinds of mark and space pair, no 2, 4 or 16 of them of like lengths\n"
        "  bi-phase: no runs of one or two half bits\n");
}

}  // namespace
