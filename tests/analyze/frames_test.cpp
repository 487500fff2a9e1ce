#include "irtool/analyze/frames.h"

#include <gtest/gtest.h>

namespace {

using analyze::clean_durations;
using analyze::FrameSplit;
using analyze::split_frames;

TEST(CleanDurations, JoinsAroundEmptyRunsAndStartsOnAMark) {
    // 0-length mark between two spaces: the spaces are one.
    EXPECT_EQ(clean_durations({500, 400, 0, 300, 600}), (std::vector<double>{500, 700, 600}));
    // An empty first mark: the signal starts with a space, which goes.
    EXPECT_EQ(clean_durations({0, 900, 500, 400}), (std::vector<double>{500, 400}));
    EXPECT_TRUE(clean_durations({}).empty());
}

TEST(FrameSplit, FromTheMedianRunAndMark) {
    FrameSplit nec =
        analyze::frame_split({{9000, 4500, 560, 560, 560, 1690, 560, 560, 560, 40000}});
    EXPECT_DOUBLE_EQ(nec.threshold, 4000);  // 6 x 560 is less than the least
    EXPECT_DOUBLE_EQ(nec.lead_mark, 2240);
    FrameSplit slow = analyze::frame_split({{1300, 430, 1300, 430, 430, 1300, 1300, 8000}});
    EXPECT_DOUBLE_EQ(slow.threshold, 7800);
}

TEST(SplitFrames, CutsAtGapsButNotAfterALeadInMark) {
    FrameSplit split;
    split.threshold = 5000;
    split.lead_mark = 2000;
    // An air conditioner's section header, 3 ms mark and 9 ms space, then
    // bits; a 20 ms gap; a ditto; the capture ends on a space.
    std::vector<double> runs = {3000, 9000,  500,  500,  500, 1500,
                                500,  20000, 9000, 2250, 560, 30000};
    auto frames = split_frames(runs, split);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].runs, (std::vector<double>{3000, 9000, 500, 500, 500, 1500, 500}));
    EXPECT_DOUBLE_EQ(frames[0].gap_us, 20000);
    EXPECT_EQ(frames[1].first_run, 8u);
    EXPECT_EQ(frames[1].runs, (std::vector<double>{9000, 2250, 560}));
    EXPECT_DOUBLE_EQ(frames[1].gap_us, 30000);
    // Ending on a mark: the last frame has no gap.
    auto open = split_frames({560, 560, 560}, split);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_DOUBLE_EQ(open[0].gap_us, 0);
}

}  // namespace
