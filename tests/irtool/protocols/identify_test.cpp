#include "irtool/protocols/identify.h"

#include <gtest/gtest.h>

#include <random>

#include "irtool/protocols/encoders.h"
#include "irtool/protocols/scancodes.h"
#include "irtool/render/report.h"

namespace {

// The signal as text, m9000s4500m560..., so a failure shows it.
std::string runs_text(const std::vector<uint32_t>& d) {
    std::string text;
    for (size_t i = 0; i < d.size(); ++i) text += (i % 2 ? "s" : "m") + std::to_string(d[i]);
    return text;
}

IrSignal signal_of(std::vector<uint32_t> runs) {
    IrSignal signal;
    signal.carrier_hz = 38000;
    signal.durations_us = std::move(runs);
    return signal;
}

TEST(MatchesDuration, WithinAQuarterOrAHundredMicrosecondsWhicheverIsWider) {
    struct Case {
        uint32_t actual, nominal;
        bool matches;
    } cases[] = {
        {200, 100, true},    {201, 100, false},   {0, 100, true},    // 100 us is wider
        {300, 400, true},    {299, 400, false},   {500, 400, true},  // both are 100 at 400
        {750, 1000, true},   {749, 1000, false},  {1250, 1000, true},
        {1251, 1000, false}, {2112, 1690, true},  {2113, 1690, false},  // 422.5 us
        {1268, 1690, true},  {1267, 1690, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches_duration(c.actual, c.nominal), c.matches)
            << c.actual << " against " << c.nominal;
        if (c.actual >= c.nominal) {
            EXPECT_EQ(c.actual <= upper_match_bound(c.nominal), c.matches) << c.actual;
        }
    }
}

// Frames with random fields of one kind of each protocol.
struct Variant {
    const char* name;
    FrameFields (*make)(std::mt19937& random);
};

uint32_t pick(std::mt19937& random, uint32_t below) { return random() % below; }

FrameFields nec(std::mt19937& r) {
    FrameFields f;
    f.address = pick(r, 256);
    f.command = pick(r, 256);
    return f;
}
FrameFields nec_extended(std::mt19937& r) {
    FrameFields f = nec(r);
    f.extended = true;
    do {
        f.address = pick(r, 65536);
    } while (((f.address >> 8) ^ f.address ^ 0xFF) % 256 == 0);  // that would be a standard one
    return f;
}
FrameFields nec_repeat(std::mt19937&) {
    FrameFields f;
    f.repeat = true;
    return f;
}
FrameFields samsung(std::mt19937& r) {
    FrameFields f = nec(r);
    f.protocol = Protocol::samsung;
    return f;
}
FrameFields samsung_extended(std::mt19937& r) {
    FrameFields f = samsung(r);
    f.extended = true;
    do {
        f.address = pick(r, 65536);
    } while ((f.address >> 8) == (f.address & 0xFF));
    return f;
}
FrameFields jvc(std::mt19937& r) {
    FrameFields f = nec(r);
    f.protocol = Protocol::jvc;
    return f;
}
FrameFields sony(std::mt19937& r, int bits) {
    FrameFields f;
    f.protocol = Protocol::sony;
    f.bits = bits;
    f.command = pick(r, 128);
    f.address = pick(r, bits == 15 ? 256 : 32);
    if (bits == 20) f.extra = pick(r, 256);
    return f;
}
FrameFields rc5(std::mt19937& r) {
    FrameFields f;
    f.protocol = Protocol::rc5;
    f.address = pick(r, 32);
    f.command = pick(r, 128);
    f.extended = f.command >= 64;
    f.toggle = int(pick(r, 2));
    return f;
}
FrameFields rc6(std::mt19937& r) {
    FrameFields f;
    f.protocol = Protocol::rc6;
    f.address = pick(r, 256);
    f.command = pick(r, 256);
    f.toggle = int(pick(r, 2));
    return f;
}
FrameFields panasonic(std::mt19937& r) {
    FrameFields f;
    f.protocol = Protocol::panasonic;
    f.address = pick(r, 4096);
    f.command = pick(r, 256);
    if (pick(r, 4) == 0) f.vendor = static_cast<uint16_t>(pick(r, 65536));
    return f;
}

const Variant VARIANTS[] = {
    {"NEC", nec},
    {"NEC extended", nec_extended},
    {"NEC repeat", nec_repeat},
    {"Samsung", samsung},
    {"Samsung extended", samsung_extended},
    {"JVC", jvc},
    {"Sony 12", [](std::mt19937& r) { return sony(r, 12); }},
    {"Sony 15", [](std::mt19937& r) { return sony(r, 15); }},
    {"Sony 20", [](std::mt19937& r) { return sony(r, 20); }},
    {"RC5", rc5},
    {"RC6", rc6},
    {"Panasonic", panasonic},
};

// Ways of disturbing every duration by up to 20 %.
enum class Disturbance {
    none,
    random,
    all_short,
    all_long,
    marks_long_spaces_short,
    marks_short_spaces_long
};

std::vector<uint32_t> disturbed(std::vector<uint32_t> d, Disturbance how, std::mt19937& random) {
    std::uniform_real_distribution<double> factor(0.8, 1.2);
    for (size_t i = 0; i < d.size(); ++i) {
        const bool mark = i % 2 == 0;
        double f = 1.0;
        switch (how) {
            case Disturbance::none: break;
            case Disturbance::random: f = factor(random); break;
            case Disturbance::all_short: f = 0.8; break;
            case Disturbance::all_long: f = 1.2; break;
            case Disturbance::marks_long_spaces_short: f = mark ? 1.2 : 0.8; break;
            case Disturbance::marks_short_spaces_long: f = mark ? 0.8 : 1.2; break;
        }
        d[i] = static_cast<uint32_t>(d[i] * f);
    }
    return d;
}

TEST(IdentifyFrames, EachProtocolExactlyWithDurationsDisturbedUpTo20Percent) {
    std::mt19937 random(20240517);
    const Disturbance disturbances[] = {Disturbance::none,
                                        Disturbance::random,
                                        Disturbance::all_short,
                                        Disturbance::all_long,
                                        Disturbance::marks_long_spaces_short,
                                        Disturbance::marks_short_spaces_long};
    for (const Variant& variant : VARIANTS) {
        for (Disturbance how : disturbances) {
            const int rounds = how == Disturbance::random ? 200 : 20;
            for (int round = 0; round < rounds; ++round) {
                const FrameFields fields = variant.make(random);
                const IrSignal signal = signal_of(disturbed(encode_frame(fields), how, random));
                const std::vector<IdentifiedFrame> frames = identify_frames(signal);
                ASSERT_EQ(frames.size(), 1u) << variant.name << " disturbance " << int(how) << ": "
                                             << runs_text(signal.durations_us);
                EXPECT_EQ(frames[0].fields, fields)
                    << variant.name << ": got " << frame_summary(frames[0].fields) << ", sent "
                    << frame_summary(fields) << "\n"
                    << runs_text(signal.durations_us);
                EXPECT_EQ(frames[0].first_run, 0u);
                EXPECT_EQ(frames[0].last_run, signal.durations_us.size() - 1);
            }
        }
    }
}

TEST(IdentifyFrames, FramesOneAfterAnotherInOrderAndTimed) {
    std::mt19937 random(7);
    std::vector<FrameFields> sent;
    for (const Variant& variant : VARIANTS) {
        if (std::string(variant.name) == "NEC repeat") {
            sent.push_back(nec(random));  // a repeat follows its frame
        }
        sent.push_back(variant.make(random));
    }
    const IrSignal clean = encode_signal(sent);
    IrSignal signal = clean;
    signal.durations_us = disturbed(clean.durations_us, Disturbance::random, random);
    const std::vector<IdentifiedFrame> frames = identify_frames(signal);
    ASSERT_EQ(frames.size(), sent.size()) << runs_text(signal.durations_us);
    const std::vector<uint64_t> t = run_start_times(signal);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(frames[i].fields, sent[i]) << i << ": " << frame_summary(frames[i].fields);
        if (sent[i].protocol != Protocol::rc5) {
            EXPECT_EQ(frames[i].start_us, t[frames[i].first_run]);
        }
        EXPECT_EQ(frames[i].end_us, t[frames[i].last_run + 1]);
    }
}

TEST(IdentifyFrames, JvcRepeatWithoutHeaderFollowsItsFrame) {
    FrameFields first;
    first.protocol = Protocol::jvc;
    first.address = 0x03;
    first.command = 0x17;
    FrameFields again = first;
    again.repeat = true;
    const std::vector<IdentifiedFrame> frames =
        identify_frames(encode_signal({first, again, again}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].fields, again);
    EXPECT_EQ(frames[2].fields, again);
    // Alone, the same 16 bits are not a frame.
    EXPECT_TRUE(identify_frames(signal_of(encode_frame(again))).empty());
}

TEST(IdentifyFrames, BitsAndPartsOfAFrameAreTimed) {
    FrameFields f;
    f.address = 0x04;
    f.command = 0x08;
    const std::vector<IdentifiedFrame> frames = identify_frames(signal_of(encode_frame(f)));
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<FrameSymbol>& s = frames[0].symbols;
    ASSERT_EQ(s.size(), 34u);
    EXPECT_EQ(s[0].label, "header");
    EXPECT_EQ(s[0].end_us, 13500u);
    // Address 0x04, least significant bit first: 0 0 1.
    EXPECT_EQ(s[1].label + s[2].label + s[3].label, "001");
    EXPECT_EQ(s[3].start_us, 13500u + 2 * 1120);
    EXPECT_EQ(s[3].end_us, 13500u + 2 * 1120 + 560 + 1690);
    EXPECT_EQ(s[33].label, "stop");
    EXPECT_EQ(s[33].end_us, frames[0].end_us);
}

std::vector<uint32_t> nec_runs(uint32_t address, uint32_t command) {
    FrameFields f;
    f.address = address;
    f.command = command;
    return encode_frame(f);
}

// Each run of a frame of `fields` whose nominal length is `from` becomes `to`.
std::vector<uint32_t> retimed(const FrameFields& fields,
                              std::initializer_list<std::pair<uint32_t, uint32_t>> changes) {
    std::vector<uint32_t> d = encode_frame(fields);
    for (uint32_t& run : d) {
        for (const auto& change : changes) {
            if (run == change.first) {
                run = change.second;
                break;
            }
        }
    }
    return d;
}

TEST(IdentifyFrames, TheKernelsMarginsWhereTheyAreWider) {
    FrameFields nec;
    nec.address = 0x04;
    nec.command = 0x08;
    FrameFields sony;
    sony.protocol = Protocol::sony;
    sony.bits = 12;
    sony.address = 0x01;
    sony.command = 0x15;
    FrameFields jvc;
    jvc.protocol = Protocol::jvc;
    jvc.address = 0x03;
    jvc.command = 0x17;
    FrameFields rc5;
    rc5.protocol = Protocol::rc5;
    rc5.address = 0x14;
    rc5.command = 0x35;
    FrameFields rc6;
    rc6.protocol = Protocol::rc6;
    rc6.address = 0xA5;
    rc6.command = 0x0C;
    struct Case {
        const char* what;
        FrameFields fields;
        std::vector<uint32_t> runs;
        bool identified;
    } cases[] = {
        // iMON remotes: marks of 625, 0-bit spaces of 375, 1-bit spaces of 1625.
        {"iMON's NEC", nec, retimed(nec, {{560, 625}, {1690, 1625}}), true},
        {"NEC with 0-bit spaces of 375", nec, retimed(nec, {{560, 375}}), true},
        {"NEC with 0-bit spaces of 841", nec, retimed(nec, {{560, 841}}), false},
        {"NEC with 0-bit spaces of 279", nec, retimed(nec, {{560, 279}}), false},
        {"NEC with 1-bit spaces of 1960", nec, retimed(nec, {{1690, 1960}}), true},
        {"Sony with spaces of 880", sony, retimed(sony, {{600, 880}}), true},
        {"Sony with spaces of 900", sony, retimed(sony, {{600, 900}}), false},
        {"JVC with bit marks of 300", jvc, retimed(jvc, {{525, 300}}), true},
        {"JVC with bit marks of 262", jvc, retimed(jvc, {{525, 262}}), false},
        {"RC5 with half bits of 450", rc5, retimed(rc5, {{889, 450}, {1778, 1778 - 439}}), true},
        {"RC6 with halves of 230", rc6, retimed(rc6, {{444, 230}}), true},
    };
    for (const Case& c : cases) {
        const std::vector<IdentifiedFrame> frames = identify_frames(signal_of(c.runs));
        if (!c.identified) {
            EXPECT_TRUE(frames.empty())
                << c.what << ": " << frame_summary(frames[0].fields) << " in " << runs_text(c.runs);
            continue;
        }
        ASSERT_EQ(frames.size(), 1u) << c.what << ": " << runs_text(c.runs);
        EXPECT_EQ(frames[0].fields, c.fields) << c.what << ": " << frame_summary(frames[0].fields);
    }
}

// The kernel reports an NEC frame whose command check fails as nec32, the
// 32 bits as sent (Apple's and TiVo's remotes send such frames); identify
// does the same rather than dropping the frame.
TEST(IdentifyFrames, NecFrameWhoseCommandCheckFailsIsNec32AsTheKernelReportsIt) {
    std::vector<uint32_t> d = nec_runs(0x04, 0x08);
    d[2 + 2 * 16 + 1] = 1690;  // the command's lowest bit: 0x09 against its complement 0xF7
    const std::vector<IdentifiedFrame> frames = identify_frames(signal_of(d));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frame_summary(frames[0].fields), "NEC 32-bit address 0xFB04, command 0xF709");
    EXPECT_EQ(kernel_scancode_text(frames[0].fields), "nec32:0xfb04f709");
}

TEST(IdentifyFrames, WhatIsNoFrameIsNotIdentified) {
    FrameFields sony12;
    sony12.protocol = Protocol::sony;
    sony12.bits = 12;
    FrameFields rc6;
    rc6.protocol = Protocol::rc6;
    FrameFields panasonic;
    panasonic.protocol = Protocol::panasonic;
    panasonic.address = 0x123;
    const std::vector<uint32_t> nec = nec_runs(0x04, 0x08);
    auto changed = [](std::vector<uint32_t> d, size_t at, uint32_t value) {
        d[at] = value;
        return d;
    };
    auto scaled = [](std::vector<uint32_t> d, double factor) {
        for (uint32_t& x : d) x = static_cast<uint32_t>(x * factor);
        return d;
    };
    struct Case {
        const char* what;
        std::vector<uint32_t> runs;
    } cases[] = {
        {"nothing", {}},
        {"a lone mark", {560}},
        {"NEC cut after 20 bits", std::vector<uint32_t>(nec.begin(), nec.begin() + 2 + 40)},
        {"NEC without its closing mark", std::vector<uint32_t>(nec.begin(), nec.end() - 1)},
        {"NEC with a header mark of 6000", changed(nec, 0, 6000)},
        {"NEC with a header space of 3000", changed(nec, 1, 3000)},
        {"NEC with a bit space of 1000, between 0 and 1", changed(nec, 9, 1000)},
        {"NEC with every duration 30 % long", scaled(nec, 1.3)},
        {"RC6 with every duration 30 % long", scaled(encode_frame(rc6), 1.3)},
        {"RC6 with every duration 30 % short", scaled(encode_frame(rc6), 0.7)},
        {"NEC followed at once by a bit",
         [&] {
             std::vector<uint32_t> d = nec;
             d.push_back(560);
             d.push_back(560);
             return d;
         }()},
        {"Sony with 13 bits",
         [&] {
             std::vector<uint32_t> d = encode_frame(sony12);
             d.push_back(600);
             d.push_back(600);
             return d;
         }()},
        {"RC6 in mode 1",
         [&] {
             // The first mode bit turned from 0 (dark, light) into 1 (light, dark).
             std::vector<uint32_t> d = encode_frame(rc6);
             d[2] = 444;  // start bit light
             d[3] = 444;  // start bit dark
             d.insert(d.begin() + 4, {444, 888});
             return d;
         }()},
        {"Panasonic whose parity is wrong", changed(encode_frame(panasonic), 2 + 2 * 40 + 1, 1296)},
        {"RC5 after a short space",
         [] {
             FrameFields f;
             f.protocol = Protocol::rc5;
             // A mark of no whole number of half bits, then a space of
             // one: 889, 889 would be the first bit of a 15-bit rc5_sz frame.
             std::vector<uint32_t> d{3000, 889};
             for (uint32_t run : encode_frame(f)) d.push_back(run);
             return d;
         }()},
    };
    for (const Case& c : cases) {
        const std::vector<IdentifiedFrame> frames = identify_frames(signal_of(c.runs));
        EXPECT_TRUE(frames.empty())
            << c.what << ": " << frame_summary(frames[0].fields) << " in " << runs_text(c.runs);
    }
}

TEST(SignalStats, CountsAndExtremesOfEachKind) {
    const SignalStats stats = signal_stats(signal_of({9000, 4500, 560, 1690, 600, 560, 540}));
    EXPECT_EQ(stats.marks, 4u);
    EXPECT_EQ(stats.spaces, 3u);
    EXPECT_EQ(stats.total_us, 17450u);
    EXPECT_EQ(stats.shortest_mark_us, 540u);
    EXPECT_EQ(stats.longest_mark_us, 9000u);
    EXPECT_EQ(stats.shortest_space_us, 560u);
    EXPECT_EQ(stats.longest_space_us, 4500u);
    const SignalStats none = signal_stats(IrSignal{});
    EXPECT_EQ(none.marks + none.spaces, 0u);
    EXPECT_EQ(none.total_us, 0u);
}

}  // namespace
