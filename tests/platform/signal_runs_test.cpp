/*
 * Tests the steps that turn packed light samples into timings: finding stretches of set bits,
 * taking the typical distance between them, and merging neighbouring lengths of one kind. The
 * first two share the half-open LightRun list; the merging works on plain lengths and is checked
 * with integers and doubles.
 */
#include "platform/signal_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string text_of(const std::vector<LightRun>& runs) {
    std::string text;
    for (const LightRun& run : runs) {
        text += "[" + std::to_string(run.start) + "," + std::to_string(run.end) + ")";
    }
    return text;
}

TEST(FindLightRuns, EveryRunOfLightUpToTheCount) {
    // Bits are read from the high end of each byte and `count` is in bits, not bytes: 0xCC is
    // 11001100, so light covers samples 0-1 and 4-5.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t count;
        const char* runs;
    } cases[] = {
        {"dark", {0x00, 0x00}, 16, ""},
        {"a carrier's pulses", {0xCC, 0x33}, 16, "[0,2)[4,6)[10,12)[14,16)"},
        {"light across whole bytes", {0x0F, 0xFF, 0xFF, 0xF0}, 32, "[4,28)"},
        {"light to the end", {0x00, 0x01, 0xFF}, 24, "[15,24)"},
        {"a last byte taken in part", {0x00, 0xF0}, 12, "[8,12)"},
        {"light past the count left out", {0x00, 0x0F}, 12, ""},
        {"a first byte taken in part", {0xC0}, 1, "[0,1)"},
        {"nothing", {0xFF}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<LightRun> runs{{1, 2}};  // what was there before goes
        find_light_runs(c.bytes.data(), c.count, runs);
        EXPECT_EQ(text_of(runs), c.runs) << c.what;
    }
}

TEST(MedianRunSpacing, IsTheCarrierPeriodInsideMarks) {
    // Pulses every 4 samples, one gap of 40 between two marks.
    const std::vector<LightRun> runs = {{0, 2},   {4, 6},   {8, 10}, {48, 50},
                                        {52, 54}, {56, 58}, {60, 62}};
    // The spacings are 4, 4, 40, 4, 4, 4; their mean would be 10, but the median ignores the gap.
    EXPECT_EQ(median_run_spacing(runs), 4u);
    EXPECT_EQ(median_run_spacing({{0, 2}}), 0u);
    EXPECT_EQ(median_run_spacing({}), 0u);
}

TEST(JoinRun, JoinsRunsOfAKindAndKeepsTheLeadInApart) {
    std::vector<uint32_t> runs;
    uint64_t lead_in = 0;
    const struct {
        bool mark;
        uint32_t length;
        bool joined;
    } steps[] = {
        {false, 700, false},  // before the first mark: lead-in
        {false, 300, false},  {true, 9000, false},        {true, 100, true},
        {false, 4500, false}, {false, 4294967295u, true},  // held at the most 32 bits hold
        {true, 560, false},
    };
    // The steps share `runs` and `lead_in`, so their order matters: the list starts with a mark
    // and alternates, which lets an entry's position tell its kind.
    for (const auto& step : steps) {
        EXPECT_EQ(join_run(runs, step.mark, step.length, lead_in), step.joined) << step.length;
    }
    // Wrapping at 32 bits would have turned 4500 + 4294967295 into 4499.
    EXPECT_EQ(runs, (std::vector<uint32_t>{9100, 4294967295u, 560}));
    EXPECT_EQ(lead_in, 1000u);

    std::vector<double> samples;
    double before = 0.5;
    join_run(samples, true, 1.25, before);
    join_run(samples, true, 1.25, before);
    join_run(samples, false, 3.0, before);
    EXPECT_EQ(samples, (std::vector<double>{2.5, 3.0}));
    EXPECT_EQ(before, 0.5);
}

}  // namespace
