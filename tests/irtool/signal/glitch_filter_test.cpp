#include "irtool/signal/glitch_filter.h"

#include <gtest/gtest.h>

#include "tests/irtool/protocols/noisy_captures.h"
#include "tests/irtool/protocols/signal_text.h"

namespace {

std::string filtered(const std::string& runs, GlitchLimits limits) {
    return text_of(merge_glitches(runs_of(runs), limits).durations_us);
}

TEST(GlitchFilter, MergesShortRunsBackWhereTheirTimeHasOneOwner) {
    const GlitchLimits both_300{300, 300};
    struct Case {
        const char* what;
        const char* runs;
        GlitchLimits limits;
        const char* expected;
    } cases[] = {
        {"no glitch", "+560 -1690 +560", both_300, "+560 -1690 +560"},
        {"a mark inside a space", "+560 -1000 +100 -590 +560", both_300, "+560 -1690 +560"},
        {"a mark split by a space", "+4000 -100 +4900 -4500 +560", both_300, "+9000 -4500 +560"},
        {"a glitch that leaves little of its space", "+560 -60 +210 -290 +560", both_300,
         "+560 -560 +560"},
        {"a mark split by a short space, between spaces", "+560 -1000 +200 -50 +200 -1000 +560",
         both_300, "+560 -1000 +450 -1000 +560"},
        {"a stretch between a mark and a space: either may own it", "+560 -1400 +200 -90 +560",
         both_300, "+560 -1400 +200 -90 +560"},
        {"the same, owned by the space before",
         "+560 -1400 +200 -90 +560",
         {300, 300, GlitchOwner::earlier},
         "+560 -1690 +560"},
        {"the same, owned by the mark after",
         "+560 -1400 +200 -90 +560",
         {300, 300, GlitchOwner::later},
         "+560 -1400 +850"},
        {"an owner named changes no stretch between one kind",
         "+560 -1000 +100 -590 +560",
         {300, 300, GlitchOwner::later},
         "+560 -1690 +560"},
        {"junk before the first longer mark", "+60 -60 +9000 -4500 +560", both_300,
         "+9000 -4500 +560"},
        {"a short mark and the dark after it before the frame", "+100 -3000 +9000 -4500 +560",
         both_300, "+9000 -4500 +560"},
        {"a short mark after the frame's gap", "+560 -2638 +146", both_300, "+560"},
        {"a short mark and space after the frame", "+560 -100 +50", both_300, "+560"},
        {"a gap that ends the signal stays", "+560 -30000", both_300, "+560 -30000"},
        {"nothing longer to tell glitches by", "+100 -1000 +100 -1000 +100", both_300,
         "+100 -1000 +100 -1000 +100"},
        {"marks and spaces have limits of their own",
         "+560 -1000 +250 -600 +560",
         {200, 500},
         "+560 -1000 +250 -600 +560"},
        {"the same with both at 300", "+560 -1000 +250 -600 +560", both_300, "+560 -1850 +560"},
    };
    for (const Case& c : cases) EXPECT_EQ(filtered(c.runs, c.limits), c.expected) << c.what;
}

TEST(GlitchFilter, SaysWhichRunsOfTheSignalEachRunHolds) {
    const FilteredRuns out =
        merge_glitches(runs_of("+60 -60 +9000 -1558 +342 -2514 +560 -2638 +146"), {373, 373});
    EXPECT_EQ(text_of(out.durations_us), "+9000 -4414 +560");
    EXPECT_EQ(out.source, (std::vector<size_t>{2, 3, 6, 7}));
    const FilteredRuns later = merge_glitches(runs_of("+560 -1400 +200 -90 +560 -560 +560"),
                                              {300, 300, GlitchOwner::later});
    EXPECT_EQ(text_of(later.durations_us), "+560 -1400 +850 -560 +560");
    EXPECT_EQ(later.source, (std::vector<size_t>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(merge_glitches({}, {373, 373}).source, std::vector<size_t>{0});
}

// With the limits at two thirds of NEC's shortest run (560 us), the noisy
// captures of IRremoteESP8266's issue 1042 lose their glitches: NEC's header
// space whole again (the junk before it stays, a mark longer than the
// limit), the gap after a repeat whole, the mark after the last space gone.
TEST(GlitchFilter, LeavesTheNoisyNecCapturesReadable) {
    const GlitchLimits nec{373, 373};
    EXPECT_EQ(filtered(NOISE_MID_SAMPLE, nec).rfind("+482 -1370 +9082 -4414 +662 -470 ", 0), 0u);
    EXPECT_EQ(filtered(NOISE_MID_SAMPLE_REPEAT, nec), "+9066 -2026 +600 -15120 +734");
    EXPECT_EQ(identified(filtered(NOISE_AT_END_OF_SAMPLE, nec)),
              "NEC address 0x04, command 0x03, scancode nec:0x403");
}

}  // namespace
