/*
 * Checks frame identification mostly by round trip: made_signal or presses turns a text argument
 * into run lengths, helpers stretch, retime or replace some of them, and the identified frames
 * must be the expected ones, or none. In the run vectors an even index is a mark and an odd one a
 * space, which the helpers and the index arithmetic rely on. VARIANTS pairs arguments with the
 * names expected for them and feeds the two randomised tests, each of which seeds its own
 * generator, so no state passes between tests.
 */
#include "irtool/protocols/identify.h"

#include <gtest/gtest.h>

#include <random>

#include "signal_text.h"

namespace {

// The signal as text, m9000s4500m560..., so a failure shows it.
std::string runs_text(const std::vector<uint32_t>& d) {
    std::string text;
    for (size_t i = 0; i < d.size(); ++i) text += (i % 2 ? "s" : "m") + std::to_string(d[i]);
    return text;
}

// Runs without a carrier, as mode2 files and the kernel give them.
IrSignal signal_of(std::vector<uint32_t> runs) {
    IrSignal signal;
    signal.durations_us = std::move(runs);
    return signal;
}

// The pairs sit on both sides of each limit. Up to a nominal 400 the 100 us floor decides, above
// it the quarter: 1690 gives 422.5, so 2112 and 1268 match while 2113 and 1267 do not.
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
        // upper_match_bound must put the limit at the same microsecond as matches_duration. It
        // says nothing about durations below the nominal one, so those cases are left out.
        if (c.actual >= c.nominal) {
            EXPECT_EQ(c.actual <= upper_match_bound(c.nominal), c.matches) << c.actual;
        }
    }
}

// Frames with random fields of one kind of each of the protocols quivox-ir
// knew before the protocol file: the argument make takes and the name info
// gives.
struct Variant {
    const char* name;
    std::pair<std::string, std::string> (*make)(std::mt19937& random);
};

// Gives 0 to below - 1, so below must not be 0. The generator's output is reduced directly because
// standard distributions may differ between libraries; the same generator state gives the same
// field everywhere.
uint32_t pick(std::mt19937& random, uint32_t below) { return random() % below; }

// digits is a least width, filled with zeros; a larger value is not cut. The buffer has room for
// 0x, the eight digits a uint32_t can need and the terminator.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Both strings come from the same two draws, decimal in the argument and hex in the name, so that
// the summary can be compared as text: 4 and 8 give nec:4:8 and "NEC address 0x04, command 0x08".
std::pair<std::string, std::string> nec(std::mt19937& r) {
    const uint32_t a = pick(r, 256), c = pick(r, 256);
    return {"nec:" + std::to_string(a) + ":" + std::to_string(c),
            "NEC address " + hex(a, 2) + ", command " + hex(c, 2)};
}
std::pair<std::string, std::string> nec_extended(std::mt19937& r) {
    uint32_t a = 0;
    // The low byte tested is 0 just when the address's high byte is the complement of its low one:
    // for 0xFB04, 0xFB ^ 0x04 ^ 0xFF is 0. Such an address is drawn again, since its frame could
    // not be told from plain NEC.
    do {
        a = pick(r, 65536);
    } while (((a >> 8) ^ a ^ 0xFF) % 256 == 0);  // that would be a standard one
    const uint32_t c = pick(r, 256);
    return {"necx:" + std::to_string(a) + ":" + std::to_string(c),
            "NEC extended address " + hex(a, 4) + ", command " + hex(c, 2)};
}
std::pair<std::string, std::string> samsung(std::mt19937& r) {
    const uint32_t a = pick(r, 256), c = pick(r, 256);
    return {"samsung:" + std::to_string(a) + ":" + std::to_string(c),
            "Samsung address " + hex(a, 2) + ", command " + hex(c, 2)};
}
std::pair<std::string, std::string> samsung_extended(std::mt19937& r) {
    uint32_t a = 0;
    // Plain Samsung sends its address byte twice, so an address of two equal bytes, such as
    // 0x0707, would be named as plain Samsung and is drawn again.
    do {
        a = pick(r, 65536);
    } while ((a >> 8) == (a & 0xFF));
    const uint32_t c = pick(r, 256);
    return {"samsungx:" + std::to_string(a) + ":" + std::to_string(c),
            "Samsung extended address " + hex(a, 4) + ", command " + hex(c, 2)};
}
std::pair<std::string, std::string> jvc(std::mt19937& r) {
    const uint32_t a = pick(r, 256), c = pick(r, 256);
    return {"jvc:" + std::to_string(a) + ":" + std::to_string(c),
            "JVC address " + hex(a, 2) + ", command " + hex(c, 2)};
}
std::pair<std::string, std::string> sony(std::mt19937& r, int bits) {
    // The widths add up to the form: 7 + 5 bits for 12, 7 + 8 for 15, 7 + 5 + 8 for 20. The
    // extended byte is drawn for each form but goes into the strings at 20 bits only.
    const uint32_t c = pick(r, 128), a = pick(r, bits == 15 ? 256 : 32), e = pick(r, 256);
    const std::string form = "sony" + std::to_string(bits) + ":" + std::to_string(a) + ":" +
                             std::to_string(c) + (bits == 20 ? ":" + std::to_string(e) : "");
    return {form, "Sony SIRC " + std::to_string(bits) + "-bit address " + hex(a, 2) + ", command " +
                      hex(c, 2) + (bits == 20 ? ", extended " + hex(e, 2) : "")};
}
std::pair<std::string, std::string> rc5(std::mt19937& r) {
    // A command has seven bits, and from 64 up the name must say extended: 70 is expected as "RC5
    // extended address ..., command 0x46".
    const uint32_t a = pick(r, 32), c = pick(r, 128), t = pick(r, 2);
    return {"rc5:" + std::to_string(a) + ":" + std::to_string(c) + ":" + std::to_string(t),
            std::string("RC5 ") + (c >= 64 ? "extended " : "") + "address " + hex(a, 2) +
                ", command " + hex(c, 2) + ", toggle " + std::to_string(t)};
}
std::pair<std::string, std::string> rc6(std::mt19937& r) {
    const uint32_t a = pick(r, 256), c = pick(r, 256), t = pick(r, 2);
    return {"rc6:" + std::to_string(a) + ":" + std::to_string(c) + ":" + std::to_string(t),
            "RC6 mode 0 address " + hex(a, 2) + ", command " + hex(c, 2) + ", toggle " +
                std::to_string(t)};
}
std::pair<std::string, std::string> panasonic(std::mt19937& r) {
    // The address has 12 bits, hence three hex digits in the name. The vendor is not part of the
    // argument, yet the name must show it.
    const uint32_t a = pick(r, 4096), c = pick(r, 256);
    return {"panasonic:" + std::to_string(a) + ":" + std::to_string(c),
            "Panasonic 48-bit vendor 0x2002, address " + hex(a, 3) + ", command " + hex(c, 2)};
}

// The entries are plain function pointers, so a lambda here must not capture anything; the Sony
// ones only fix the bit count. The order of the table is also the order in which the test of
// consecutive frames sends them.
const Variant VARIANTS[] = {
    {"NEC", nec},
    {"NEC extended", nec_extended},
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
    // The two mixed cases drive marks and spaces apart, which scaling the whole signal cannot do:
    // a NEC mark and space of 564 each become 676 and 451.
    marks_long_spaces_short,
    marks_short_spaces_long
};

// Works on its own copy, so the caller's runs stay as they were. The generator is advanced only
// for Disturbance::random; the other cases leave its state alone and so do not change which fields
// are drawn next.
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
        // The cast drops the fraction, so a run may end up to a microsecond below the exact
        // product: 564 * 0.8 is 451.2 and becomes 451.
        d[i] = static_cast<uint32_t>(d[i] * f);
    }
    return d;
}

TEST(IdentifyFrames, EachProtocolExactlyWithDurationsDisturbedUpTo20Percent) {
    // The seed is fixed so that a failure comes back on the next run. Adding a variant or changing
    // a number of rounds shifts the draws of what follows.
    std::mt19937 random(20240517);
    const Disturbance disturbances[] = {Disturbance::none,
                                        Disturbance::random,
                                        Disturbance::all_short,
                                        Disturbance::all_long,
                                        Disturbance::marks_long_spaces_short,
                                        Disturbance::marks_short_spaces_long};
    for (const Variant& variant : VARIANTS) {
        for (Disturbance how : disturbances) {
            // Random factors differ from round to round and get more rounds; with the fixed
            // factors only the fields vary. That makes 200 + 5 * 20 = 300 frames for each variant.
            const int rounds = how == Disturbance::random ? 200 : 20;
            for (int round = 0; round < rounds; ++round) {
                const auto [argument, name] = variant.make(random);
                const IrSignal signal =
                    signal_of(disturbed(made_signal(argument).durations_us, how, random));
                const std::vector<IdentifiedFrame> frames = identify_frames(signal, false);
                // This has to be an ASSERT, because frames[0] is read below and does not exist if
                // nothing was found.
                ASSERT_EQ(frames.size(), 1u) << variant.name << " disturbance " << int(how) << ": "
                                             << runs_text(signal.durations_us);
                EXPECT_EQ(frames[0].shown.summary, name) << argument << "\n"
                                                         << runs_text(signal.durations_us);
                EXPECT_EQ(frames[0].first_run, 0u);
                // last_run is inclusive. The frame must span the whole signal: a NEC frame of 2
                // header runs, 64 bit runs and a closing mark ends at run 66.
                EXPECT_EQ(frames[0].last_run, signal.durations_us.size() - 1);
            }
        }
    }
}

TEST(IdentifyFrames, FramesOneAfterAnotherInOrderAndTimed) {
    std::mt19937 random(7);
    std::vector<std::string> sent, names;
    for (const Variant& variant : VARIANTS) {
        const auto [argument, name] = variant.make(random);
        sent.push_back(argument);
        names.push_back(name);
    }
    const IrSignal clean = presses(sent);
    // Copying the whole signal first keeps what presses set beside the durations. The gaps between
    // the frames are then disturbed like any other run.
    IrSignal signal = clean;
    signal.durations_us = disturbed(clean.durations_us, Disturbance::random, random);
    const std::vector<IdentifiedFrame> frames = identify_frames(signal, false);
    ASSERT_EQ(frames.size(), sent.size()) << identified(signal) << "\n"
                                          << runs_text(signal.durations_us);
    const std::vector<uint64_t> t = run_start_times(signal);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(frames[i].shown.summary, names[i]) << i << ": " << sent[i];
        EXPECT_EQ(frames[i].start_us, t[frames[i].first_run]);
        // A frame ends where the run after its last one would start. If the last frame closes the
        // signal, that index equals the number of runs, so run_start_times must give one entry
        // more than there are runs.
        EXPECT_EQ(frames[i].end_us, t[frames[i].last_run + 1]);
    }
}

// JVC repeats its 16 bits without the lead while the button is held; they
// are JVC's repeats after its frame. Alone they are the field's JVC{2}.
TEST(IdentifyFrames, JvcRepeatWithoutHeaderFollowsItsFrame) {
    EXPECT_EQ(identified(made_signal("jvc:0x03:0x17", 2)),
              "JVC address 0x03, command 0x17, scancode jvc:0x317; JVC repeat; JVC repeat");
    const IrSignal held = made_signal("jvc:0x03:0x17", 1);
    IrSignal alone;
    // The frame takes 35 runs (2 of lead, 2 for each of 16 bits, the closing mark) and run 35 is
    // the gap, so the repeat begins at run 36, a mark again.
    alone.durations_us.assign(held.durations_us.begin() + 36, held.durations_us.end());
    EXPECT_EQ(readings(alone), "JVC{2} D=3,F=23");
}

TEST(IdentifyFrames, BitsAndPartsOfAFrameAreTimed) {
    const std::vector<IdentifiedFrame> frames = identify_frames(made_signal("nec:0x04:0x08"));
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<FrameSymbol>& s = frames[0].symbols;
    // One header, 32 bits and the stop mark. The header symbol covers both lead runs, 9024 + 4512
    // = 13536 us.
    ASSERT_EQ(s.size(), 34u);
    EXPECT_EQ(s[0].label, "header");
    EXPECT_EQ(s[0].end_us, 13536u);
    // Address 0x04, least significant bit first: 0 0 1.
    EXPECT_EQ(s[1].label + s[2].label + s[3].label, "001");
    // Two 0 bits of 564 + 564 us come before this one, so it starts at 15792; as a 1 it has a
    // space of 1692 and ends at 18048.
    EXPECT_EQ(s[3].start_us, 13536u + 2 * 1128);
    EXPECT_EQ(s[3].end_us, 13536u + 2 * 1128 + 564 + 1692);
    EXPECT_EQ(s[33].label, "stop");
    EXPECT_EQ(s[33].end_us, frames[0].end_us);
    // A bi-phase frame's symbols lie across the runs it merges.
    const std::vector<IdentifiedFrame> rc5 = identify_frames(made_signal("rc5:0x14:0x35:1"));
    ASSERT_EQ(rc5.size(), 1u);
    ASSERT_EQ(rc5[0].symbols.size(), 14u);    // the first start bit's light half, 13 bits
    EXPECT_EQ(rc5[0].symbols[1].label, "1");  // the field bit: command below 64
    EXPECT_EQ(rc5[0].symbols[1].start_us, 889u);
    // The light half of the start bit fills 0 to 889. The field bit then takes two halves, dark to
    // 1778 and light to 2667.
    EXPECT_EQ(rc5[0].symbols[1].end_us, 889u * 3);
}

// Every frame of one reading, its last too, carries the reading, its
// alternatives, its name and its scancode (a repeat without bits of its own
// has none).
TEST(IdentifyFrames, EachFrameOfAReadingCarriesTheWholeReading) {
    const struct Case {
        const char* argument;
        const char* reading;
        const char* alternatives;
        const char* intro;
        const char* repeat;
        const char* repeat_scancode;
        size_t frames;  // of two repeats
    } cases[] = {
        {"NEC1 D=4 F=8", "NEC1 D=4,S=251,F=8", "NEC1-f16 D=4,S=251,F=8,E=247;",
         "NEC address 0x04, command 0x08", "NEC repeat", "", 3},
        {"rc5:1:2:1", "RC5 D=1,F=2,T=1", "", "RC5 address 0x01, command 0x02, toggle 1",
         "RC5 address 0x01, command 0x02, toggle 1", "rc5:0x102", 2},
    };
    for (const Case& c : cases) {
        // The same count of 2 gives different numbers of frames: NEC1 sends its frame and then two
        // short repeats, 3 in all, while RC5 sends its full frame twice.
        const std::vector<IdentifiedFrame> frames = identify_frames(made_signal(c.argument, 2));
        ASSERT_EQ(frames.size(), c.frames) << c.argument;
        for (size_t i = 0; i < frames.size(); ++i) {
            const IdentifiedFrame& f = frames[i];
            std::string alternatives;
            for (const ProtocolReading& a : f.alternatives) alternatives += a.text() + ";";
            EXPECT_EQ(f.reading.text(), c.reading) << c.argument << " frame " << i;
            EXPECT_EQ(alternatives, c.alternatives) << c.argument << " frame " << i;
            EXPECT_EQ(f.reading_number, 0u);
            EXPECT_EQ(f.shown.summary, i == 0 ? c.intro : c.repeat) << c.argument << " frame " << i;
            const std::string scancode = f.has_scancode ? kernel_scancode_text(f.scancode) : "";
            // The first frame's wanted text is taken from its own scancode, so the comparison
            // there depends on has_scancode being set. Later frames are held to the table: an
            // empty text for the NEC repeat, rc5:0x102 for address 1 and command 2.
            const std::string wanted =
                i == 0 ? kernel_scancode_text(frames[0].scancode) : std::string(c.repeat_scancode);
            EXPECT_EQ(scancode, wanted) << c.argument << " frame " << i;
        }
        EXPECT_TRUE(frames[0].has_scancode) << c.argument;
    }
}

// Each run of `runs` whose length is `from` becomes `to`.
std::vector<uint32_t> retimed(std::vector<uint32_t> d,
                              std::initializer_list<std::pair<uint32_t, uint32_t>> changes) {
    // Runs are compared by exact length, whether mark or space, so the input must be undisturbed,
    // and NEC's bit marks and 0-bit spaces, both 564, change together. The break keeps a run that
    // was just changed from matching a later pair.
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
    const std::vector<uint32_t> nec = made_signal("nec:0x04:0x08").durations_us;
    const std::vector<uint32_t> sony = made_signal("sony12:0x01:0x15").durations_us;
    const std::vector<uint32_t> jvc = made_signal("jvc:0x03:0x17").durations_us;
    const std::vector<uint32_t> rc5 = made_signal("rc5:0x14:0x35").durations_us;
    const std::vector<uint32_t> rc6 = made_signal("rc6:0xA5:0x0C").durations_us;
    const char* const NEC = "NEC address 0x04, command 0x08";
    // The limit probed is half a unit. For NEC's 564 that is 282: 375 is off by 189, more than a
    // quarter (141) but inside, while 846 and 282 are off by the full 282 and refused. Sony's 600
    // allows less than 300, so 880 passes and 905 does not. The RC5 case shortens single and
    // double halves by the same 439 us, just under half of 889.
    struct Case {
        const char* what;
        std::vector<uint32_t> runs;
        const char* identified;  // nullptr: nothing
    } cases[] = {
        // iMON remotes: marks of 625, 0-bit spaces of 375, 1-bit spaces of 1625.
        {"iMON's NEC", retimed(nec, {{564, 625}, {1692, 1625}}), NEC},
        {"NEC with 0-bit spaces of 375", retimed(nec, {{564, 375}}), NEC},
        {"NEC with 0-bit spaces of 846", retimed(nec, {{564, 846}}), nullptr},
        {"NEC with 0-bit spaces of 282", retimed(nec, {{564, 282}}), nullptr},
        {"NEC with 1-bit spaces of 1960", retimed(nec, {{1692, 1960}}), NEC},
        {"Sony with spaces of 880", retimed(sony, {{600, 880}}),
         "Sony SIRC 12-bit address 0x01, command 0x15"},
        {"Sony with spaces of 905", retimed(sony, {{600, 905}}), nullptr},
        {"JVC with bit marks of 300", retimed(jvc, {{527, 300}}), "JVC address 0x03, command 0x17"},
        {"JVC with bit marks of 262", retimed(jvc, {{527, 262}}), nullptr},
        {"RC5 with half bits of 450", retimed(rc5, {{889, 450}, {1778, 1778 - 439}}),
         "RC5 address 0x14, command 0x35, toggle 0"},
        {"RC6 with halves of 230", retimed(rc6, {{444, 230}}),
         "RC6 mode 0 address 0xA5, command 0x0C, toggle 0"},
    };
    for (const Case& c : cases) {
        const std::vector<IdentifiedFrame> frames = identify_frames(signal_of(c.runs), false);
        if (c.identified == nullptr) {
            // The message is evaluated only when the check fails, so frames[0] is not touched
            // while frames is empty.
            EXPECT_TRUE(frames.empty())
                << c.what << ": " << frames[0].shown.summary << " in " << runs_text(c.runs);
            continue;
        }
        ASSERT_EQ(frames.size(), 1u) << c.what << ": " << runs_text(c.runs);
        EXPECT_EQ(frames[0].shown.summary, c.identified) << c.what;
    }
}

// The kernel reports an NEC frame whose command check fails as nec32, the
// 32 bits as sent (Apple's and TiVo's remotes send such frames); identify
// does the same rather than dropping the frame.
TEST(IdentifyFrames, NecFrameWhoseCommandCheckFailsIsNec32AsTheKernelReportsIt) {
    std::vector<uint32_t> d = made_signal("nec:0x04:0x08").durations_us;
    // Index 35 is the space of bit 16: two header runs, two runs for each of the 16 address bits,
    // then the bit's own mark.
    d[2 + 2 * 16 + 1] = 1692;  // the command's lowest bit: 0x09 against its complement 0xF7
    // The bytes go out as 04 FB 09 F7, and the second of each pair is the high one, which gives
    // 0xFB04 and 0xF709.
    EXPECT_EQ(identified(signal_of(d)),
              "NEC 32-bit address 0xFB04, command 0xF709, scancode nec32:0xfb04f709");
}

TEST(IdentifyFrames, WhatIsNoFrameIsNotIdentified) {
    const std::vector<uint32_t> nec = made_signal("nec:0x04:0x08").durations_us;
    const std::vector<uint32_t> rc6 = made_signal("rc6:0:0").durations_us;
    // Takes the runs by value, so the shared nec and rc6 signals stay whole for the other cases.
    auto changed = [](std::vector<uint32_t> d, size_t at, uint32_t value) {
        d[at] = value;
        return d;
    };
    auto scaled = [](std::vector<uint32_t> d, double factor) {
        for (uint32_t& x : d) x = static_cast<uint32_t>(x * factor);
        return d;
    };
    // The space of bit n is at 2 + 2 * n + 1. Index 9 is therefore bit 3, a 0 in address 0x04, and
    // 1100 is too far from both 564 and 1692. For Panasonic, bit 40 is the first of the last of
    // six bytes, the check byte.
    struct Case {
        const char* what;
        std::vector<uint32_t> runs;
    } cases[] = {
        {"nothing", {}},
        {"a lone mark", {564}},
        {"NEC cut after 20 bits", std::vector<uint32_t>(nec.begin(), nec.begin() + 2 + 40)},
        {"NEC without its closing mark", std::vector<uint32_t>(nec.begin(), nec.end() - 1)},
        {"NEC with a header mark of 6000", changed(nec, 0, 6000)},
        {"NEC with a header space of 3000", changed(nec, 1, 3000)},
        {"NEC with a bit space of 1100, between 0 and 1", changed(nec, 9, 1100)},
        {"NEC with every duration 30 % long", scaled(nec, 1.3)},
        {"RC6 with every duration 30 % long", scaled(rc6, 1.3)},
        {"RC6 with every duration 30 % short", scaled(rc6, 0.7)},
        {"NEC followed at once by a bit",
         [&] {
             // The frame ends in a mark, so the two values added are a space and a mark: the old
             // closing mark becomes a 33rd bit and a new one closes the signal.
             std::vector<uint32_t> d = nec;
             d.push_back(564);
             d.push_back(564);
             return d;
         }()},
        {"Sony with 13 bits",
         [&] {
             // As above, the space and mark added after the last bit make one bit more than the
             // 12-bit form has.
             std::vector<uint32_t> d = made_signal("sony12:0:0").durations_us;
             d.push_back(600);
             d.push_back(600);
             return d;
         }()},
        {"Panasonic whose check byte is wrong",
         changed(made_signal("panasonic:0x123:0").durations_us, 2 + 2 * 40 + 1, 1296)},
        {"RC5 after a short space",
         [] {
             // A mark of no whole number of half bits, then a space of
             // one: 889, 889 would be the first bit of a 15-bit rc5_sz frame.
             std::vector<uint32_t> d{3000, 889};
             // Two runs stand in front, an even number, so the marks of the RC5 frame stay at even
             // indices. The frame itself is complete; what precedes it must rule it out.
             for (uint32_t run : made_signal("rc5:0:0").durations_us) d.push_back(run);
             return d;
         }()},
    };
    for (const Case& c : cases) {
        const std::vector<IdentifiedFrame> frames = identify_frames(signal_of(c.runs), false);
        EXPECT_TRUE(frames.empty())
            << c.what << ": " << frames[0].reading.text() << " in " << runs_text(c.runs);
    }
}

// RC6 in another mode than 0 and 6 is no frame to the kernel; the field reads
// it as RC6-M-16, which names the mode, with no kernel scancode.
TEST(IdentifyFrames, Rc6InAnotherModeIsTheFieldsRc6M16) {
    EXPECT_EQ(identified(made_signal("RC6-M-16 M=4 D=1 F=2")), "RC6-M-16 D=1,F=2,M=4,T=0");
    // Asked for under the field's name but with mode 0, the frame comes back under the kernel's
    // name, with address and command packed into the scancode: 1 * 256 + 2 is 0x102.
    EXPECT_EQ(identified(made_signal("RC6-M-16 M=0 D=1 F=2")),
              "RC6 mode 0 address 0x01, command 0x02, toggle 0, scancode rc6_0:0x102");
}

TEST(SignalStats, CountsAndExtremesOfEachKind) {
    // 560 occurs both as a mark and as a space, so mixing the two kinds up would show in the
    // extremes. The shortest mark is the very last run, which must be counted too.
    const SignalStats stats = signal_stats(signal_of({9000, 4500, 560, 1690, 600, 560, 540}));
    EXPECT_EQ(stats.marks, 4u);
    EXPECT_EQ(stats.spaces, 3u);
    EXPECT_EQ(stats.total_us, 17450u);
    EXPECT_EQ(stats.shortest_mark_us, 540u);
    EXPECT_EQ(stats.longest_mark_us, 9000u);
    EXPECT_EQ(stats.shortest_space_us, 560u);
    EXPECT_EQ(stats.longest_space_us, 4500u);
    // An empty signal must give zero counts and a zero total; its extremes are not checked.
    const SignalStats none = signal_stats(IrSignal{});
    EXPECT_EQ(none.marks + none.spaces, 0u);
    EXPECT_EQ(none.total_us, 0u);
}

}  // namespace
