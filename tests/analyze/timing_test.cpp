#include "irtool/analyze/timing.h"

#include <gtest/gtest.h>

namespace {

using analyze::cluster_durations;
using analyze::fit_timing;
using analyze::Observation;
using analyze::Timing;

TEST(ClusterDurations, KeepsAReceiversScatterInOneClassAndLikeLengthsApart) {
    struct Case {
        const char* what;
        std::vector<double> values;
        std::vector<double> centers;
    };
    const Case cases[] = {
        {"NEC's marks and spaces, rendered",
         {564, 564, 1692, 564, 1692, 9024, 4512},
         {564, 1692, 4512, 9024}},
        {"a capture's 560 us marks scatter",
         {530, 548, 571, 590, 602, 1650, 1690, 1702},
         {568.2, 1680.67}},
        // XMP's symbols lie 136 us apart, a twentieth of the longest.
        {"XMP's spaces", {2528, 2664, 2800, 2664}, {2528, 2664, 2800}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        auto classes = cluster_durations(c.values);
        ASSERT_EQ(classes.size(), c.centers.size()) << c.what;
        for (size_t i = 0; i < classes.size(); ++i)
            EXPECT_NEAR(classes[i].center, c.centers[i], 0.01) << c.what;
    }
}

TEST(ClusterDurations, FindsTheClassOfAValueJustOutsideItsMembers) {
    auto classes = cluster_durations({560, 570, 580, 1680, 1700});
    EXPECT_EQ(analyze::class_of(classes, 600), 0u);
    EXPECT_EQ(analyze::class_of(classes, 1650), 1u);
    EXPECT_EQ(analyze::class_of(classes, 5000), 1u);  // none holds it: the nearest
}

TEST(FitTiming, FindsUnitAndReceiverSkew) {
    // Rendered: whole units, no skew, no scatter.
    Timing clean =
        fit_timing({{564, true, 1}, {564, false, 1}, {1692, false, 3}, {9024, true, 16}});
    EXPECT_DOUBLE_EQ(clean.unit_us, 564);
    EXPECT_DOUBLE_EQ(clean.skew_us, 0);
    EXPECT_NEAR(clean.noise_us, 0, 1e-9);
    EXPECT_FALSE(clean.noisy());

    // Captured: marks 50 us long, spaces 50 us short.
    std::vector<Observation> captured;
    for (int i = 0; i < 20; ++i) {
        captured.push_back({614.0 + (i % 3) * 4, true, 1});
        captured.push_back({i % 2 ? 514.0 : 1642.0, false, i % 2 ? 1 : 3});
    }
    Timing t = fit_timing(captured);
    EXPECT_NEAR(t.unit_us, 564, 2);
    EXPECT_NEAR(t.skew_us, 50, 3);
    EXPECT_NEAR(t.corrected(614, true), 564, 3);
    EXPECT_NEAR(t.corrected(514, false), 564, 3);
}

TEST(TimingUnits, TakesWholeUnitsWithinTheToleranceOfTheInput) {
    Timing clean;
    clean.unit_us = 564;
    EXPECT_EQ(clean.units_of(9024, true, 256), 16);
    EXPECT_EQ(clean.units_of(9025, true, 256), 16);  // a renderer's rounding
    EXPECT_EQ(clean.units_of(9000, true, 256), 0);   // 24 us off: no whole number of units
    EXPECT_EQ(clean.units_of(9024, true, 8), 0);     // more units than allowed

    Timing captured = clean;
    captured.noise_us = 25;
    EXPECT_TRUE(captured.noisy());
    EXPECT_EQ(captured.units_of(9000, true, 256), 16);
    EXPECT_EQ(captured.units_of(4400, false, 256), 8);
    EXPECT_EQ(captured.units_of(850, false, 256), 0);  // a unit and a half
}

}  // namespace
