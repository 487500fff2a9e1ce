#include "irtool/irp/prefilter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "irp_signals.h"

namespace {

TEST(Prefilter, KnowsTheFirstRunsAProtocolMayBeginWith) {
    const struct Case {
        const char* irp;
        double mark_least, mark_most, space_least, space_most;
    } cases[] = {
        // a header
        {"{38.4k,564}<1,-1|1,-3>(16,-8,D:8,1,^108m)*[D:0..255]", 9024, 9024, 4512, 4512},
        // no header: the first bit's mark and gap
        {"{38k,264}<1,-3|1,-7>(D:5,1,-165)*[D:0..31]", 264, 264, 792, 1848},
        // bi-phase: a start flash that the next bit may lengthen
        {"{36k,msb,889}<1,-1|-1,1>((1,T:1,D:5,^114m)*)[D:0..31,T:0..1]", 889, 1778, 889, 1778},
        // a constant bitfield sends its own symbols only: eight marks, then at
        // least one gap of X's
        {"{40k,2300,msb}<-1|1>(255:8,X:8,0:4)*[X:0..255]", 18400, 36800, 2300, INFINITY},
        // a one-mark frame: its lead-out follows
        {"{38k,100}<1,-1|1,-3>(5,^20m)", 500, 500, 19500, INFINITY},
    };
    for (const Case& c : cases) {
        const irp::FirstRuns f = irp::first_runs(plan_of(c.irp));
        ASSERT_TRUE(f.known) << c.irp;
        EXPECT_DOUBLE_EQ(f.mark_least, c.mark_least) << c.irp;
        EXPECT_DOUBLE_EQ(f.mark_most, c.mark_most) << c.irp;
        EXPECT_DOUBLE_EQ(f.space_least, c.space_least) << c.irp;
        EXPECT_DOUBLE_EQ(f.space_most, c.space_most) << c.irp;
    }
    // Durations of an assigned name: known only as the signal is read.
    EXPECT_FALSE(irp::first_runs(plan_of("{38k,100}<1,-g,g=2|1,-3>(D:4)*{g=1}[D:0..15]")).known);
}

TEST(Prefilter, CountsTheRunsOfAFixedFrame) {
    const irp::Tolerance t;
    const irp::FixedFrame nec = irp::fixed_frame(
        plan_of("{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)"
                "[D:0..255,S:0..255,F:0..255]"),
        t);
    ASSERT_TRUE(nec.known);
    EXPECT_EQ(nec.runs, 67u);
    // The shortest lead-out is 108 ms less a frame of all ones, within 25 %,
    // or the minimum lead-out where that is less.
    EXPECT_DOUBLE_EQ(nec.leadout_low, (108000 - (9024 + 4512 + 32 * 2256 + 564)) * 0.75);
    EXPECT_EQ(nec.check_count, 0u);
    // Fixed bitfields give the runs to check: 1:1 sends a 3-unit gap at run 3.
    const irp::FixedFrame fixed =
        irp::fixed_frame(plan_of("{38k,100}<1,-1|1,-3>(5,-5,0:1,1:1,D:2,1,-20m)*[D:0..3]"), t);
    ASSERT_TRUE(fixed.known);
    EXPECT_EQ(fixed.runs, 11u);
    ASSERT_EQ(fixed.check_count, 2u);
    EXPECT_EQ(fixed.checks[0].run, 3u);
    EXPECT_DOUBLE_EQ(fixed.checks[0].low, 0);
    EXPECT_DOUBLE_EQ(fixed.checks[0].high, 200);
    EXPECT_EQ(fixed.checks[1].run, 5u);
    EXPECT_DOUBLE_EQ(fixed.checks[1].low, 200);
    // Bi-phase frames have as many runs as their bits make.
    EXPECT_FALSE(
        irp::fixed_frame(plan_of("{36k,msb,889}<1,-1|-1,1>((1,D:5,^114m)*)[D:0..31]"), t).known);
    // A lead-in that the repeats go on from is no frame of its own.
    EXPECT_FALSE(
        irp::fixed_frame(plan_of("{38k,527}<1,-1|1,-3>(16,-8,(D:8,1,^46m)*)[D:0..255]"), t).known);
}

TEST(Prefilter, PicksTheProtocolsThatMayFitAFrame) {
    const irp::Plan nec = plan_of(
        "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m)*[D:0..255,S:0..255,F:0..255]");
    const irp::Plan sony = plan_of("{40k,600}<1,-1|2,-1>(4,-1,F:7,D:5,^45m)*[D:0..31,F:0..127]");
    const irp::Plan imon = plan_of("{38k,416,msb}<1|-1>(1,F:8,^60m)*[F:0..255]");  // one unit a bit
    irp::Decodable d[3];
    const irp::Plan* plans[3] = {&nec, &sony, &imon};
    irp::Prefilter filter;
    for (size_t i = 0; i < 3; ++i) {
        d[i].plan = plans[i];
        d[i].lead_in_us = irp::lead_in_of(*plans[i], d[i].tolerance);
        filter.add(i, d[i], irp::first_runs(*plans[i]),
                   irp::fixed_frame(*plans[i], d[i].tolerance));
    }
    std::vector<size_t> out;
    auto picked = [&](const std::string& text, double carrier, size_t start = 0) {
        filter.candidates(runs_of(text), carrier, start, out);
        std::string names;
        for (size_t i : out) names += std::to_string(i);
        return names;
    };
    const std::string frame =
        "+9024 -4512 " + pulses(std::string(32, '0'), 564, 564, 1692) + " +564";
    EXPECT_EQ(picked(frame, 0), "0");
    EXPECT_EQ(picked(frame, 38000), "0");
    EXPECT_EQ(picked(frame, 56000), "");                     // not NEC's carrier
    EXPECT_EQ(picked("+9024 -4512 +564 -564 +564", 0), "");  // too few runs
    EXPECT_EQ(picked(frame + " -2000 +564", 0), "");         // no lead-out after it
    std::string twelve = "+2400 -600";
    for (int bit = 0; bit < 12; ++bit) twelve += bit % 2 == 0 ? " +600 -600" : " +1200 -600";
    twelve.resize(twelve.size() - 5);  // the last gap is the lead-out: the signal ends
    EXPECT_EQ(picked(twelve, 0), "1");
    // One-sided: whole units only.
    EXPECT_EQ(picked("+832 -416 +832 -1248 +416", 0), "2");
    EXPECT_EQ(picked("+832 -416 +600 -1248 +416", 0), "");
    // After a short gap no frame begins.
    EXPECT_EQ(picked("+500 -3000 " + frame, 0, 2), "");
}

}  // namespace
