#include "irtool/irp/prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "irp_signals.h"
#include "irtool/irp/database.h"
#include "irtool/irp/renderer.h"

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

// Whatever bucket a protocol's window and a signal's first mark fall in,
// the prefilter picks every protocol whose window holds the mark and space
// (the edges of octaves included), in index order, and no other; indices
// past 64 and windows added out of order too.
TEST(Prefilter, PicksEveryProtocolWhoseWindowHoldsTheFirstRuns) {
    std::mt19937 random(17);
    irp::Prefilter filter;
    std::vector<irp::Prefilter::Window> windows(150);
    std::vector<size_t> order(windows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = (i * 37) % order.size();
    for (size_t i : order) {
        irp::Prefilter::Window& w = windows[i];
        w = irp::Prefilter::Window{};
        w.carrier_tolerance = -1;
        const double mark = std::ldexp(1.0, int(random() % 14)) * (0.9 + (random() % 300) / 1000.0);
        w.mark_low = i % 7 == 0 ? 0 : mark * 0.75;
        w.mark_high = i % 11 == 0 ? INFINITY : mark * 1.25;
        w.space_low = 100 + random() % 2000;
        w.space_high = w.space_low + random() % 5000;
        filter.add(i, w);
    }
    std::vector<size_t> out;
    for (int n = 0; n < 3000; ++n) {
        const uint32_t mark =
            n % 3 == 0 ? (1u << (random() % 14)) - random() % 2 : uint32_t(1 + random() % 12000);
        const uint32_t space = uint32_t(random() % 8000);
        filter.candidates({mark, space, 500}, 0, 0, out);
        std::vector<size_t> expected;
        for (size_t i = 0; i < windows.size(); ++i) {
            const irp::Prefilter::Window& w = windows[i];
            if (mark >= w.mark_low && mark <= w.mark_high && space >= w.space_low &&
                space <= w.space_high) {
                expected.push_back(i);
            }
        }
        ASSERT_EQ(out, expected) << "mark " << mark << ", space " << space;
    }
}

// Where the first copy lasts as long whatever its bits (one unit a symbol,
// bi-phase), its lead-out must come before that time is up.
TEST(Prefilter, KnowsHowLongAFirstCopyOfFixedTimeLasts) {
    const irp::Tolerance t;
    const irp::FixedTime one_sided =
        irp::fixed_time(plan_of("{38k,416,msb}<1|-1>(1,F:8,^60m)*[F:0..255]"), t);
    // 9 units, at most 9 runs, each within 25 % or 100 us
    EXPECT_DOUBLE_EQ(one_sided.high_us, 9 * 416 * 1.25 + 9 * 100);
    EXPECT_DOUBLE_EQ(one_sided.leadout_low, 20000);
    EXPECT_GT(
        irp::fixed_time(plan_of("{36k,msb,889}<1,-1|-1,1>(1,T:1,D:5,^114m)*[D:0..31,T:0..1]"), t)
            .high_us,
        0);
    // Pulse distance: as long as its bits make.
    EXPECT_EQ(
        irp::fixed_time(plan_of("{38.4k,564}<1,-1|1,-3>(16,-8,D:8,1,^108m)*[D:0..255]"), t).high_us,
        0);

    const irp::Plan imon = plan_of("{38k,416,msb}<1|-1>(1,F:8,^60m)*[F:0..255]");
    irp::Decodable d;
    d.plan = &imon;
    d.lead_in_us = irp::lead_in_of(imon, t);
    irp::Prefilter filter;
    filter.add(0, d, irp::first_runs(imon), irp::fixed_frame(imon, t));
    std::vector<size_t> out;
    auto picked = [&](std::vector<uint32_t> signal, double scale) {
        for (uint32_t& run : signal) run = uint32_t(run * scale);
        filter.candidates(signal, 0, 0, out);
        return out.size() == 1;
    };
    irp::Rendering r;
    std::string why;
    ASSERT_TRUE(irp::render(imon, {{"F", 0xA5}}, r, why)) << why;
    // Every run a fifth long still ends in time; twice as many runs do not.
    EXPECT_TRUE(picked(held(r, 1), 1.2));
    std::vector<uint32_t> longer = r.repeat;
    longer.pop_back();
    longer.insert(longer.end(), r.repeat.begin(), r.repeat.end());
    EXPECT_FALSE(picked(longer, 1));
}

// Whatever the prefilter looks at, it never leaves out a protocol that
// reads the signal: every protocol of the engine's sample, its signals
// rendered, cut, and off by up to a fifth, all runs alike or each its own.
TEST(Prefilter, PicksEveryProtocolThatReadsTheSignal) {
    std::ifstream in(IRP_TEST_DATA "/protocols.irp");
    std::stringstream text;
    text << in.rdbuf();
    irp::Database db;
    std::string why;
    ASSERT_TRUE(db.load(text.str(), "protocols.irp", why)) << why;
    std::mt19937_64 random(41);
    std::vector<size_t> out;
    int read = 0;
    for (size_t i = 0; i < db.size(); ++i) {
        const irp::Protocol& p = db.protocol(i);
        for (int n = 0; n < 60; ++n) {
            std::vector<irp::NamedValue> given;
            for (const irp::Parameter& s : p.plan.irp.parameters) {
                const uint64_t span = s.max - s.min;
                given.push_back(
                    {p.plan.irp.pool.name(s.name),
                     int64_t(span == ~uint64_t(0) ? random() : s.min + random() % (span + 1))});
            }
            irp::Rendering r;
            if (!irp::render(p.plan, given, r, why)) continue;
            std::vector<uint32_t> signal = held(r, int(random() % 3));
            if (signal.empty()) continue;  // no intro, no repeat
            if (n % 4 == 1) signal.resize(1 + random() % signal.size());
            // all runs long, all short, or each its own way
            const double scale = n % 3 == 0 ? 1.2 : n % 3 == 1 ? 0.8 : 1;
            const double spread = n % 3 == 2 ? 0.2 : 0.02;
            for (uint32_t& d : signal) {
                d = uint32_t(d * scale *
                             (1 - spread + 2 * spread * double(random() % 1001) / 1000));
            }
            irp::Reading reading;
            if (!irp::decode_at(p.decodable, signal, 0, nullptr, reading)) continue;
            ++read;
            db.candidates(signal, 0, 0, out);
            EXPECT_NE(std::find(out.begin(), out.end(), i), out.end())
                << p.entry.name << ": " << text_of(signal);
            EXPECT_TRUE(db.prefilter().holds_least(i, signal, 0))
                << p.entry.name << ": " << text_of(signal);
        }
    }
    EXPECT_GT(read, 1000);
}

}  // namespace
