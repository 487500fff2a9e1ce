/*
 * Checks the functions that bend an infrared signal, given as a list of durations that alternate
 * mark and space from a leading mark. A table runs fixed cases through text: written runs are
 * parsed, distorted and written out again for comparison. The random distortions, jitter and
 * glitches, run over 500 seeds instead, so that their bounds hold on many draws and their extreme
 * or rare outcomes turn up at least once.
 */
#include "robustness/distortions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/irtool/protocols/signal_text.h"

namespace {

// The signed text form, + for a mark and - for a space, keeps a failed row readable in the test's
// output.
std::string bent(const char* runs, const std::function<Durations(const Durations&)>& distortion) {
    return text_of(distortion(runs_of(runs)));
}

// The results follow from moving edges, not runs. Scaling +333 -333 +333 by 1.5 puts the edges at
// 499.5, 999 and 1498.5, which round to 500, 999 and 1499 and so give +500 -499 +500; run by run,
// the middle would be 500. Edges keep rounding from piling up over a long signal.
TEST(Distortions, BendSignalsAsReceiversAndRecordersDo) {
    struct Case {
        const char* what;
        const char* runs;
        std::function<Durations(const Durations&)> distortion;
        // On a grid an edge falls back to the last grid point. With step 50 and offset 40, the
        // edges 0, 560, 1120 and 2810 stand at 40, 600, 1160 and 2850, fall to 0, 600, 1150 and
        // 2850, and read +600 -550 +1700.
        const char* expected;
    } cases[] = {
        {"receiver stretch", "+560 -560 +560",
         [](const Durations& d) { return stretch_marks(d, 100); }, "+660 -460 +660"},
        {"a stretch longer than a space joins its marks", "+560 -560 +560 -2000 +560",
         [](const Durations& d) { return stretch_marks(d, 600); }, "+2280 -1400 +1160"},
        {"a slow clock", "+1000 -500 +1000", [](const Durations& d) { return scale_clock(d, 1.1); },
         "+1100 -550 +1100"},
        {"each edge scaled, not each run", "+333 -333 +333",
         [](const Durations& d) { return scale_clock(d, 1.5); }, "+500 -499 +500"},
        {"a 50 us grid", "+560 -560 +1690", [](const Durations& d) { return quantise(d, 50, 0); },
         "+550 -550 +1700"},
        {"a 50 us grid beginning 40 us early", "+560 -560 +1690",
         [](const Durations& d) { return quantise(d, 50, 40); }, "+600 -550 +1700"},
        {"a space within one grid step vanishes", "+560 -30 +560",
         [](const Durations& d) { return quantise(d, 50, 0); }, "+1150"},
        {"one sample of 1.675 us", "+560 -560 +560",
         [](const Durations& d) { return quantise(d, 1.675, 0); }, "+559 -560 +559"},
        {"the first mark lost", "+9000 -4500 +560 -560 +560",
         [](const Durations& d) { return drop_first_mark(d); }, "+560 -560 +560"},
        {"a buffer of two durations", "+9000 -4500 +560",
         [](const Durations& d) { return cut_at(d, 2); }, "+9000 -4500"},
        {"a capture that ends in a space", "+560 -560 +560",
         [](const Durations& d) { return end_at(d, 700); }, "+560"},
        {"a capture that ends in a mark", "+560 -560 +560",
         [](const Durations& d) { return end_at(d, 1200); }, "+560 -560 +80"},
    };
    for (const Case& c : cases) EXPECT_EQ(bent(c.runs, c.distortion), c.expected) << c.what;
}

TEST(Distortions, RunsOfNoLengthVanishAndTheSignalBeginsWithAMark) {
    // No first mark, then a mark, a space of nothing and a mark that join.
    EXPECT_EQ(text_of(runs_of_edges({0, 0, 100, 200, 200, 300})), "+200");
    // The space from 100 back to 50 counts as nothing, so the marks around it join and end at 300.
    EXPECT_EQ(text_of(runs_of_edges({0, 100, 50, 300})), "+300");  // an edge earlier than the last
    // A lone edge bounds no run.
    EXPECT_EQ(text_of(runs_of_edges({0})), "");
}

TEST(Distortions, JitterMovesEveryEdgeByAtMostItsBound) {
    // The shortest run, 560, is far longer than two edges can close in on each other, 60, so no
    // run vanishes and the edge counts can be compared.
    const Durations signal = runs_of("+9000 -4500 +560 -1690 +560 -560 +560");
    const std::vector<double> edges = edges_of(signal);
    double farthest = 0;
    for (uint64_t seed = 0; seed < 500; ++seed) {
        Random random(seed);
        const std::vector<double> moved = edges_of(jitter_edges(signal, 30, random));
        ASSERT_EQ(moved.size(), edges.size());
        // The signal begins at its first mark: compare edges to the first one.
        for (size_t k = 1; k < edges.size(); ++k) {
            const double off = moved[k] - edges[k];
            farthest = std::max(farthest, std::abs(off));
            ASSERT_LE(std::abs(off), 60) << "seed " << seed << ", edge " << k;
        }
    }
    EXPECT_EQ(farthest, 60);  // an edge late by 30 and the first edge early by 30
}

// A glitch splits one run in three, keeping the signal's time, or lies in the
// dark before or after it; over many seeds every place is taken.
TEST(Distortions, AGlitchSplitsOneRunOrLiesJustOutsideTheSignal) {
    const Durations signal = runs_of("+9000 -4500 +560 -1690 +560");
    bool inside = false, before = false, after = false;
    for (uint64_t seed = 0; seed < 500; ++seed) {
        Random random(seed);
        // A glitch of 300 us; outside the signal, it and the gap beside it share at most 10000 us
        // of dark.
        const Durations out = insert_glitch(signal, 300, 10000, random);
        // Two more runs wherever it lands: a split turns one run into three, and a glitch outside
        // brings a gap with it.
        ASSERT_EQ(out.size(), signal.size() + 2) << seed;
        if (out.front() == 300 && out.size() >= 2 &&
            Durations(out.begin() + 2, out.end()) == signal) {
            before = true;
            EXPECT_LE(out[1], 10000u - 300);
        } else if (out.back() == 300 && Durations(out.begin(), out.end() - 2) == signal) {
            after = true;
            EXPECT_LE(out[out.size() - 2], 10000u - 300);
        } else {
            inside = true;
            EXPECT_EQ(total_us(out), total_us(signal)) << text_of(out);
            size_t k = 0;
            while (out[k] == signal[k]) ++k;  // the run split
            EXPECT_EQ(out[k + 1], 300u) << text_of(out);
            EXPECT_GE(out[k], 1u);
            EXPECT_GE(out[k + 2], 1u);
            // Past the three pieces in the output and the one run they replace, the rest is
            // unchanged.
            EXPECT_EQ(Durations(out.begin() + long(k) + 3, out.end()),
                      Durations(signal.begin() + long(k) + 1, signal.end()));
        }
    }
    EXPECT_TRUE(inside && before && after);
    // A split needs at least 1 + 300 + 1 = 302 us, so a run of 301 is too short, and 0 us of dark
    // leaves no place outside: the signal comes back as it was.
    Random random(1);
    EXPECT_EQ(text_of(insert_glitch(runs_of("+300 -301 +300"), 300, 0, random)), "+300 -301 +300");
}

}  // namespace
