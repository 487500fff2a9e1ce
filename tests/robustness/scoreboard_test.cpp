/*
 * Runs the scoreboard on small settings and checks its counts, its text and that a seed repeats
 * it. Scores sit in cells indexed by protocol row, then by distortion in the order of
 * distortions(). Other tests take single distortions from that list by name and apply them to a
 * rendered press, or draw the random runs directly.
 */
#include "robustness/scoreboard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The reference points into the list distortions() returns, so that list has to outlive the call.
// An unknown name throws, so a renamed distortion fails its test by name.
const Distortion& distortion(const std::string& name) {
    for (const Distortion& d : distortions()) {
        if (name == d.name) return d;
    }
    throw std::logic_error("no distortion " + name);
}

TEST(Scoreboard, TheSameSeedGivesTheSameTableAndCleanFramesAllRead) {
    ScoreboardOptions options;
    options.frames = 3;
    options.cross_frames = 2;
    options.noise_signals = 200;
    const Scoreboard board = run_scoreboard(options);
    ASSERT_EQ(board.rows, protocol_rows());
    for (size_t r = 0; r < board.rows.size(); ++r) {
        // Column 0 is the undistorted press, where all 3 frames drawn for a row must read right.
        const Cell& clean = board.cells[r][0];
        EXPECT_EQ(clean.right, 3u) << board.rows[r];
        EXPECT_EQ(clean.false_frames, 0u) << board.rows[r];
    }
    EXPECT_EQ(board.noise_signals, 200u);
    EXPECT_EQ(board.cross_readings, 2 * 2 * board.rows.size() * (readers().size() - 1));
    const std::string text = scoreboard_text(board, options);
    // The second run starts from the same options, so any state carried over from the first would
    // show as a difference in the text.
    EXPECT_EQ(text, scoreboard_text(run_scoreboard(options), options));
    EXPECT_NE(text.find("| NEC1 | 100 |"), std::string::npos) << text;
    EXPECT_NE(text.find("| false frames | 0 |"), std::string::npos) << text;
}

// A row alone scores what it scores in the whole table.
TEST(Scoreboard, OneProtocolAloneScoresAsInTheWholeTable) {
    ScoreboardOptions all;
    all.frames = 5;
    all.cross_frames = 1;
    all.noise_signals = 0;
    ScoreboardOptions one = all;
    one.rows = {"Sony20"};
    const Scoreboard whole = run_scoreboard(all);
    const Scoreboard alone = run_scoreboard(one);
    // The lone row sits at index 0 of its own board but further down the whole one. Equal scores
    // need its random draws to be independent of the rows run before it.
    const size_t row =
        size_t(std::find(whole.rows.begin(), whole.rows.end(), one.rows[0]) - whole.rows.begin());
    ASSERT_EQ(alone.rows, one.rows);
    for (size_t c = 0; c < distortions().size(); ++c) {
        EXPECT_EQ(alone.cells[0][c].right, whole.cells[row][c].right) << distortions()[c].name;
        EXPECT_EQ(alone.cells[0][c].false_frames, whole.cells[row][c].false_frames);
    }
}

// The cuts bend the press where they say: the first frame whole and the
// second cut, 1,024 durations of a longer press, two runs fewer.
TEST(Scoreboard, CutsTakeThePressWhereTheySay) {
    Random draw(5);
    const Frame frame = random_frame(0, draw);
    for (uint64_t seed = 0; seed < 50; ++seed) {
        Random random(seed);
        const Rendering two = render_press(frame, 2);
        const Durations ended = distortion("early end").apply(two, random);
        // frame_starts[1] is the index of the second frame's first mark and the run before it is
        // the gap, so the first frame takes frame_starts[1] - 1 runs. A greater size means the cut
        // comes after its last mark.
        EXPECT_GT(ended.size(), two.frame_starts[1] - 1);
        EXPECT_LT(total_us(ended), total_us(two.durations_us));
        EXPECT_TRUE(std::equal(two.durations_us.begin(),
                               two.durations_us.begin() + long(two.frame_starts[1]) - 1,
                               ended.begin()));
        // The two runs are the first mark and the space after it, which has to go too for the
        // signal to begin with a mark.
        EXPECT_EQ(distortion("first lost").apply(two, random).size(), two.durations_us.size() - 2);
    }
    // The press has to be longer than 1,024 durations, or the size below could not come from the
    // cut.
    const Rendering held = render_press(frame, 300);
    Random random(1);
    EXPECT_EQ(distortion("1024 cut").apply(held, random).size(), 1024u);
}

TEST(Scoreboard, RandomRunsEndWithAMarkAndHaveNoEmptyRun) {
    size_t longest = 0;
    for (uint64_t seed = 0; seed < 300; ++seed) {
        Random random(seed);
        const Durations runs = random_runs({560, 1690, 9000}, random);
        // Marks and spaces alternate from a mark, so an odd count ends in a mark; 127 is 64 marks
        // and 63 spaces.
        ASSERT_EQ(runs.size() % 2, 1u);
        ASSERT_LE(runs.size(), 127u);
        for (uint32_t run : runs) ASSERT_GE(run, 1u);
        longest = std::max(longest, runs.size());
    }
    // Without this, a generator that drew only short signals would pass the checks above.
    EXPECT_GT(longest, 100u);
}

}  // namespace
