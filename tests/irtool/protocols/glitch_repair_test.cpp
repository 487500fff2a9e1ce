// Identification's second look at a signal with glitches: frames read with
// the glitches merged, counted in the signal's own runs.
#include "irtool/protocols/glitch_repair.h"

#include <gtest/gtest.h>

#include "irtool/irp/renderer.h"
#include "irtool/protocols/protocol_database.h"
#include "signal_text.h"

namespace {

// NEC2 D=4 F=8 as make sends it once: +9024 -4512, 32 bits, +564.
IrSignal nec() { return made_signal("NEC2 D=4 F=8"); }

// The signal with run `at` split: `us` of it from `offset` on become a run
// of the other kind.
IrSignal split(IrSignal s, size_t at, uint32_t offset, uint32_t us) {
    std::vector<uint32_t>& d = s.durations_us;
    const uint32_t rest = d[at] - offset - us;
    d[at] = offset;
    d.insert(d.begin() + long(at) + 1, {us, rest});
    return s;
}

TEST(GlitchRepair, AFrameWithAGlitchReadsAsSentAtItsOwnRunsAndTimes) {
    const std::string sent = readings(nec());
    ASSERT_EQ(sent, "NEC2 D=4,S=251,F=8");
    struct Case {
        const char* what;
        IrSignal signal;
        size_t first_run, last_run;  // of the frame in the bent signal
    } cases[] = {
        {"a mark in the header's space", split(nec(), 1, 2000, 300), 0, 68},
        {"the header's mark split by a space", split(nec(), 0, 4000, 200), 0, 68},
        {"a mark in a 1-bit's space", split(nec(), 21, 700, 150), 0, 68},
        {"a bit's mark split", split(nec(), 10, 200, 100), 0, 68},
        {"a mark 2 ms after the frame", [] {
             IrSignal s = nec();
             s.durations_us.insert(s.durations_us.end(), {2000, 120});
             return s;
         }(), 0, 66},
        {"a 700 us mark 9 ms after the frame", [] {
             IrSignal s = nec();
             s.durations_us.insert(s.durations_us.end(), {9000, 700});
             return s;
         }(), 0, 66},
        {"a mark 5 ms before the frame", [] {
             IrSignal s = nec();
             s.durations_us.insert(s.durations_us.begin(), {150, 5000});
             return s;
         }(), 2, 68},
    };
    const uint64_t nec_end_us = run_start_times(nec()).back();
    for (const Case& c : cases) {
        EXPECT_EQ(readings(c.signal), sent) << c.what << ": " << text_of(c.signal.durations_us);
        const std::vector<IdentifiedFrame> frames = identify_frames(c.signal, true);
        ASSERT_EQ(frames.size(), 1u) << c.what;
        const IdentifiedFrame& f = frames[0];
        EXPECT_EQ(f.first_run, c.first_run) << c.what;
        EXPECT_EQ(f.last_run, c.last_run) << c.what;
        const std::vector<uint64_t> starts = run_start_times(c.signal);
        EXPECT_EQ(f.start_us, starts[c.first_run]) << c.what;
        EXPECT_EQ(f.end_us - f.start_us, nec_end_us) << c.what;
        // The picture's symbols lie in the frame, at the signal's times.
        ASSERT_FALSE(f.symbols.empty()) << c.what;
        EXPECT_EQ(f.symbols.front().label, "header") << c.what;
        EXPECT_EQ(f.symbols.front().start_us, f.start_us) << c.what;
        EXPECT_LE(f.symbols.back().end_us, f.end_us) << c.what;
    }
}

// A frame of the second look replaces a frame of the first only where it
// explains more runs; the frames around a glitched one stay as they were.
TEST(GlitchRepair, TakesTheLongerReadingAndLeavesCleanFramesAlone) {
    // The header's mark split in the middle leaves 4.5 ms of mark and 4.5
    // ms of space before NEC's bits, which some protocol may read alone.
    const IrSignal header_split = split(nec(), 0, 4500, 150);
    EXPECT_EQ(readings(header_split), "NEC2 D=4,S=251,F=8");

    IrSignal three = presses({"NEC2 D=4 F=8", "NEC2 D=5 F=9", "NEC2 D=6 F=10"});
    const size_t second = nec().durations_us.size() + 1;  // its first mark
    three = split(three, second + 1, 2000, 300);
    EXPECT_EQ(readings(three), "NEC2 D=4,S=251,F=8; NEC2 D=5,S=250,F=9; NEC2 D=6,S=249,F=10");
    // A stretched spurious mark in the dark between two presses cuts the
    // first one's lead-out short.
    IrSignal two = presses({"NEC2 D=4 F=8", "NEC2 D=5 F=9"});
    two = split(two, second - 1, 8000, 600);
    EXPECT_EQ(readings(two), "NEC2 D=4,S=251,F=8; NEC2 D=5,S=250,F=9");
}

// Noise before a capture's first header: up to two marks lasting less than
// the header are passed over; more, or longer, are not.
TEST(GlitchRepair, PassesOverALittleNoiseBeforeTheFirstHeader) {
    const IrSignal glitched = split(nec(), 1, 1500, 342);
    auto after = [&](std::vector<uint32_t> noise) {
        IrSignal s = glitched;
        s.durations_us.insert(s.durations_us.begin(), noise.begin(), noise.end());
        return readings(s);
    };
    EXPECT_EQ(after({482, 1370}), "NEC2 D=4,S=251,F=8");
    EXPECT_EQ(after({482, 1370, 600, 900}), "NEC2 D=4,S=251,F=8");
    EXPECT_EQ(after({482, 1370, 600, 900, 500, 700}), "none");
    EXPECT_EQ(after({4000, 6000}), "none");
}

// The user's own protocols, added beside the built-in ones, get their limits
// and the second look as well.
TEST(GlitchRepair, AUsersProtocolIsReadThroughAGlitchToo) {
    irp::Database db;
    std::vector<std::string> left_out;
    std::string why;
    // A structure no built-in protocol has: 400 us units, a 2.8 ms lead.
    ASSERT_TRUE(load_protocols(db,
                               "protocol Mine\n  irp {36k,400}<1,-2|2,-1>(7,-7,D:4,F:8,2,^60m)"
                               "[D:0..15,F:0..255]\n",
                               "mine.irp", left_out, why))
        << why;
    const irp::Protocol* mine = db.find("Mine");
    ASSERT_NE(mine, nullptr);
    irp::Rendering r;
    ASSERT_TRUE(irp::render(mine->plan, {{"D", 5}, {"F", 77}}, r, why)) << why;
    auto read = [&](const IrSignal& s) {
        std::string out;
        for (const IdentifiedFrame& f : identify_frames(db, s, false)) {
            out += (out.empty() ? "" : "; ") + f.reading.text();
        }
        return out.empty() ? "none" : out;
    };
    const IrSignal clean{36000, r.intro};
    ASSERT_EQ(read(clean), "Mine D=5,F=77");
    const GlitchGroup* group = nullptr;
    const std::vector<GlitchGroup> groups = glitch_groups(db);
    for (const GlitchGroup& g : groups) {
        for (size_t p : g.protocols) {
            if (p == mine->index) group = &g;
        }
    }
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->limits.shortest_mark_us, 250u);  // two thirds of 400, rounded down
    for (const IrSignal& bent : {split(clean, 1, 1000, 150),    // a mark in the lead's space
                                 split(clean, 0, 1000, 150)}) {  // the lead's mark split
        EXPECT_TRUE(db.identify(bent.durations_us, 36000).empty()) << text_of(bent.durations_us);
        EXPECT_EQ(read(bent), "Mine D=5,F=77") << text_of(bent.durations_us);
    }
}

// The limits: two thirds of each protocol's shortest runs, at most 400 us;
// protocols that count their runs in units (any run is some number of them)
// get none, and those with spaces of 5 ms inside a frame keep lone marks.
TEST(GlitchRepair, EachProtocolsLimitsComeFromItsShortestRuns) {
    const irp::Database& db = protocol_database();
    auto group_of = [&](const std::string& name) -> const GlitchGroup* {
        static const std::vector<GlitchGroup> groups = glitch_groups(db);
        const size_t index = db.find(name)->index;
        for (const GlitchGroup& g : groups) {
            for (size_t p : g.protocols) {
                if (p == index) return &g;
            }
        }
        return nullptr;
    };
    struct Case {
        const char* protocol;
        uint32_t mark, space;  // 0: in no group
        bool strays;           // lone marks in 5 ms of dark merged
    } cases[] = {
        {"NEC1", 375, 375, true},    // 564 us; the 4.5 ms header space is shorter
        {"Sony12", 400, 400, true},  // 600 us
        {"RC5", 400, 400, true},     // 889 us, at most 400
        {"Sharp", 175, 400, true},   // 264 us marks; 40 ms before its echo
        {"Zenith6", 325, 325, false},  // 5.2 ms spaces between its marks
        {"iMON", 0, 0, false},
        {"Lutron", 0, 0, false},
        {"GwtS", 0, 0, false},
    };
    for (const Case& c : cases) {
        const GlitchGroup* group = group_of(c.protocol);
        if (c.mark == 0) {
            EXPECT_EQ(group, nullptr) << c.protocol;
            continue;
        }
        ASSERT_NE(group, nullptr) << c.protocol;
        EXPECT_EQ(group->limits.shortest_mark_us, c.mark) << c.protocol;
        EXPECT_EQ(group->limits.shortest_space_us, c.space) << c.protocol;
        EXPECT_EQ(group->merge_strays, c.strays) << c.protocol;
    }
}

}  // namespace
