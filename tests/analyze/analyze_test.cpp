/*
 * Tests the analyzer from pulse durations to its results: the inferred structure, the IRP text,
 * the report and the protocol entry. The captures are built from known fields, made of patternless
 * runs or read from a recorded file. Tests that go on to use the structure first assert that one
 * was found. The longest test closes the loop: it alters a recorded payload, renders it and reads
 * it back, then does the same through the protocol engine with the entry the analysis produced.
 */
#include "irtool/analyze/analyze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "irtool/analyze/engine.h"
#include "irtool/analyze/report.h"
#include "irtool/irp/database.h"
#include "tests/analyze/flipper_file.h"
#include "tests/analyze/synth.h"

namespace {

using analyze::Analysis;
using analyze::analyze_captures;
using analyze::Capture;
using synth::Builder;

// NEC1 {38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*), no repeat.
Capture nec(uint64_t d, uint64_t s, uint64_t f, const std::string& name = "") {
    Builder b(564, {{1, -1}, {1, -3}});
    b.units({16, -8}).field(d, 8).field(s, 8).field(f, 8).field(~f, 8).units({1}).extent(108000);
    return b.capture(38400, name);
}

// Searches for a part of a line, so that the tests fix the telling phrase and not the whole
// wording.
bool mentions(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

std::vector<uint32_t> rounded(const std::vector<double>& runs) {
    std::vector<uint32_t> r;
    // Rendering yields fractional microseconds, while read_payload takes whole ones as a capture
    // holds them; each run goes to the nearest.
    for (double d : runs) r.push_back(uint32_t(std::lround(d)));
    return r;
}

TEST(AnalyzeOneSignal, StructureBitsAndWhatItHadToChoose) {
    Capture c = nec(0x20, 0xDF, 0x10);
    Analysis a = analyze_captures({c});
    ASSERT_TRUE(a.found);
    // The gap is what the frame leaves of its 108000 us extent: 24 units of lead-in, 16 zeros of 2
    // units, 16 ones of 4 and the last mark make 121 units of 564 us, or 68244 us, and 39756 us
    // remain.
    EXPECT_EQ(a.irp, "{38.4k,564}<1,-1|1,-3>(16,-8,A:32,1,-39.756m)[A:0..4294967295]");
    EXPECT_EQ(a.structure.coding, analyze::Coding::pulse_distance);
    EXPECT_EQ(a.sureness, analyze::Sureness::sure);
    EXPECT_EQ(a.fit.within, a.fit.runs);
    EXPECT_EQ(
        synth::compare_runs(c.durations_us, analyze::render(a.structure, a.signals[0].payload), 1),
        "");
    // What one signal cannot tell is said so, not printed as fact.
    EXPECT_TRUE(mentions(a.chosen, "bit order"));
    EXPECT_TRUE(mentions(a.chosen, "where the capture ended"));
    EXPECT_TRUE(mentions(a.chosen, "no repeat was captured"));
    EXPECT_TRUE(mentions(a.hints, "bits 24-31 are the complement of bits 16-23"));
    std::string report = analyze::format_report(a);
    // Both byte readings of the same bits are expected, since one signal does not settle the bit
    // order: 0x20 sent lsb first is 00000100 on the wire, which reads as 04 msb first.
    EXPECT_NE(report.find("hex      20 DF 10 EF  (lsb first"), std::string::npos) << report;
    EXPECT_NE(report.find("hex      04 FB 08 F7  (msb first)"), std::string::npos) << report;
}

TEST(ProtocolEntry, AsTheProtocolFileHoldsIt) {
    Analysis a = analyze_captures({nec(0x20, 0xDF, 0x10)});
    EXPECT_EQ(analyze::protocol_entry("living-room", a),
              "protocol living-room\n"
              "  irp        {38.4k,564}<1,-1|1,-3>(16,-8,A:32,1,-39.756m)[A:0..4294967295]\n"
              "  note       learned from 1 signal: pulse distance, 32 bits, 0 checksums (sure)\n");
    // Without captures there is no structure, and the entry is empty text, not a protocol without
    // a definition.
    EXPECT_EQ(analyze::protocol_entry("noise", analyze_captures({})), "");
}

TEST(AnalyzeOneSignal, ACapturesScatterAndSkew) {
    Capture c = synth::scatter(nec(0x20, 0xDF, 0x10), 50, 40);
    Analysis a = analyze_captures({c});
    ASSERT_TRUE(a.found);
    EXPECT_NEAR(a.structure.unit_us, 564, 3);
    // The skew has to come back out as about the 50 that scatter was given.
    EXPECT_NEAR(a.skew_us, 50, 10);
    EXPECT_EQ(a.fit.within, a.fit.runs);
    // The scattered gap is printed more coarsely, 39.8 for 39.756. The 44 characters end just
    // after the "[", so the range of A is not compared.
    EXPECT_EQ(a.irp.substr(0, 44), "{38.4k,564}<1,-1|1,-3>(16,-8,A:32,1,-39.8m)[");
    std::vector<uint8_t> read;
    EXPECT_TRUE(analyze::read_payload(a.structure, c.durations_us, read));
    EXPECT_EQ(read, a.signals[0].payload);
}

TEST(AnalyzeNoise, NoStructureFoundWithWhatWasTried) {
    std::mt19937 random(9);
    Capture noise;
    // Runs of 200 to 2999 us. The engine's sequence is fixed by the standard and no library
    // distribution is involved, so the noise is the same on every platform.
    for (int i = 0; i < 121; ++i) noise.durations_us.push_back(200 + random() % 2800);
    Capture short_one;
    short_one.durations_us = {9000, 4500, 560};
    Capture one_mark;
    one_mark.durations_us = {30000};
    // Runs of up to 5 ms: each lies near some number of a 432 us bit time,
    // which must not make them serial levels.
    Capture long_runs;
    for (int i = 0; i < 40; ++i) {
        // The products modulo 3000 and 5000 scatter the runs without a random source: i = 1 gives
        // 2019 and 4829 us.
        long_runs.durations_us.push_back(100 + (i * 7919) % 3000);
        long_runs.durations_us.push_back(100 + (i * 104729) % 5000);
    }
    for (const Capture& c : {noise, short_one, one_mark, long_runs}) {
        Analysis a = analyze_captures({c});
        EXPECT_FALSE(a.found);
        std::string report = analyze::format_report(a);
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the report begins.
        EXPECT_EQ(report.rfind("No structure found.\nTried:\n", 0), 0u) << report;
        EXPECT_FALSE(a.tried.empty());
        // A capture keeps its entry in signals even when no structure is found.
        EXPECT_FALSE(a.signals[0].fits);
    }
    Analysis a = analyze_captures({noise});
    EXPECT_TRUE(mentions(a.tried, "pulse pairs: "));
    EXPECT_TRUE(mentions(a.tried, "bi-phase: "));
    EXPECT_TRUE(mentions(a.tried, "serial: "));
}

TEST(AnalyzeRemote, OneStructureAndTheSignalThatIsNotOfIt) {
    std::vector<Capture> remote;
    const uint64_t commands[] = {0x10, 0x2E, 0xC4, 0x87, 0x5A, 0xF1};
    // Only F and its complement vary. The names carry F in decimal, so 0xC4 becomes "key 196".
    for (uint64_t f : commands) remote.push_back(nec(0x20, 0xDF, f, "key " + std::to_string(f)));
    // An RC5 signal among them.
    Builder rc5(889, {{1, -1}, {-1, 1}}, true);
    // Carrier, unit and coding all differ from the six keys, so the stray cannot share their
    // structure.
    rc5.units({1}).field(1, 1).field(0, 1).field(5, 5).field(12, 6).extent(114000);
    remote.push_back(rc5.capture(36000, "stray"));
    Analysis a = analyze_captures(remote);
    ASSERT_TRUE(a.found);
    // The stray was added last and the signals keep the order of the captures, so back() is its
    // entry.
    EXPECT_FALSE(a.signals.back().fits);
    EXPECT_EQ(a.sureness, analyze::Sureness::likely);  // not every signal fits
    // The complement keeps every frame as long: gap or fixed length, the
    // signals cannot tell, and it says so.
    EXPECT_EQ(a.irp,
              "{38.4k,564}<1,-1|1,-3>(16,-8,D:16,F:8,~F:8,1,-39.756m)[D:0..65535=57120,F:0..255]");
    EXPECT_TRUE(mentions(a.chosen, "cannot tell it from a fixed frame length"));
    std::string report = analyze::format_report(a);
    EXPECT_NE(
        report.find("Bits: 16 never change (the device), 8 change (the command), 8 follow others"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("Not read: stray"), std::string::npos) << report;
    EXPECT_NE(report.find("key 196: F=196"), std::string::npos) << report;
}

const std::string mitsubishi = std::string(ANALYZE_DATA_DIR) + "/mitsubishi-MSY-GE10VA.ir";

TEST(AnalyzeAirConditioner, BytesChecksumAndANewTemperature) {
    std::vector<Capture> remote = flipper::read_raw_signals(mitsubishi);
    // The signals are picked by position further down, so a different count ends the test here.
    ASSERT_EQ(remote.size(), 6u);
    Analysis a = analyze_captures(remote);
    ASSERT_TRUE(a.found);
    EXPECT_EQ(a.structure.payload_bits(), 144);
    EXPECT_EQ(a.structure.repeat, analyze::Repeat::plus);  // the frame is sent twice
    for (const auto& s : a.signals) EXPECT_TRUE(s.fits) << s.name;
    // The last byte is the sum of the seventeen before it.
    ASSERT_EQ(a.layout.checksums.size(), 1u);
    const analyze::Checksum& sum = a.layout.checksums[0];
    EXPECT_EQ(sum.op, analyze::ChecksumOp::sum);
    // Positions count bits, so 136 is the start of byte 17, the last of the 18 bytes in 144 bits.
    EXPECT_EQ(sum.target, 136);
    EXPECT_EQ(sum.chunk, 8);
    EXPECT_EQ(sum.summands.size(), 17u);
    EXPECT_EQ(sum.constant, 0u);
    std::string report = analyze::format_report(a);
    // The first seventeen bytes add up to 617, which is 0x69 modulo 256, the byte at the end.
    EXPECT_NE(report.find("  TEMP+     23 CB 26 01 00 20 18 0C 36 63 77 00 00 00 00 00 00 69\n"),
              std::string::npos)
        << report;
    // The marks stand under bytes 5 to 10 and under byte 17, the checksum that follows them.
    EXPECT_NE(report.find("  differ                   ^^ ^^ ^^ ^^ ^^ ^^                   ^^\n"),
              std::string::npos)
        << report;

    // TEMP+ sets byte 7 to 0x0C; one degree more, with the checksum the
    // analysis found, is a frame the inferred structure reads and keeps.
    size_t temp_up = 2;
    // Makes sure that index 2 is the signal whose bytes the next steps rely on.
    ASSERT_EQ(a.signals[temp_up].name, "TEMP+");
    std::vector<uint8_t> warmer = a.signals[temp_up].payload;
    // The payload holds one bit per element, lowest bit of a byte first; byte 7 starts at 7 x 8 =
    // 56.
    for (int k = 0; k < 8; ++k) warmer[size_t(56 + k)] = (0x0D >> k) & 1;
    // Byte 17 still holds the sum for 0x0C until this recomputes it; one more in byte 7 turns 0x69
    // into 0x6A.
    warmer = analyze::complete_payload(a.layout, warmer);
    EXPECT_EQ(analyze::bits_value(warmer, 136, 8, false), 0x6Au);
    std::vector<uint8_t> read;
    ASSERT_TRUE(
        analyze::read_payload(a.structure, rounded(analyze::render(a.structure, warmer)), read));
    EXPECT_EQ(read, warmer);
    EXPECT_TRUE(analyze::keeps_relations(a.layout, read, false));
    // And every captured signal reads back with the inferred structure.
    for (size_t i = 0; i < remote.size(); ++i) {
        ASSERT_TRUE(analyze::read_payload(a.structure, remote[i].durations_us, read))
            << remote[i].name;
        EXPECT_EQ(read, a.signals[i].payload) << remote[i].name;
    }

    // Through the protocol engine, as make and info take the saved entry:
    // B7=13 renders with the checksum 0x6A its definition computes, and the
    // learned protocol reads that frame and every captured one.
    irp::Database learned;
    std::string why;
    // Has to succeed before protocol(0) is used; `why` carries the reason into the failure
    // message.
    ASSERT_TRUE(learned.load(analyze::protocol_entry("Mitsubishi", a), "learned", why)) << why;
    // A reference into `learned`, which therefore has to outlive it.
    const irp::Protocol& p = learned.protocol(0);
    std::vector<irp::NamedValue> values = analyze::engine_parameters(a.layout, warmer);
    std::vector<uint32_t> sent;
    ASSERT_TRUE(analyze::render_press(p.plan, values, sent, why)) << why;
    // Compares two independent routes to one frame: the engine works from the entry's text and the
    // parameters, render from the payload bits.
    EXPECT_EQ(synth::compare_runs(sent, analyze::render(a.structure, warmer), 1), "");
    irp::Reading reading;
    ASSERT_TRUE(irp::decode_at(p.decodable, sent, 0, nullptr, reading));
    EXPECT_EQ(reading.parameters, values);
    for (size_t i = 0; i < remote.size(); ++i) {
        ASSERT_TRUE(irp::decode_at(p.decodable, remote[i].durations_us, 0, nullptr, reading))
            << remote[i].name;
        // The engine reads named parameters and the analysis holds bits, so the payload is
        // converted before the two are compared.
        EXPECT_EQ(reading.parameters, analyze::engine_parameters(a.layout, a.signals[i].payload))
            << remote[i].name;
    }
}

TEST(AnalyzeAirConditioner, WhichBytesDifferBetweenTwoSignals) {
    std::vector<Capture> remote = flipper::read_raw_signals(mitsubishi);
    // The order of the pair sets the direction of the report: 0C to 0B, not 0B to 0C.
    Analysis a = analyze_captures({remote[2], remote[3]});  // TEMP+ and TEMP-
    ASSERT_TRUE(a.found);
    EXPECT_TRUE(a.layout.checksums.empty()) << "two signals cannot show a checksum";
    std::string report = analyze::format_report(a);
    // With no checksum known, byte 17 is listed as an ordinary difference; it falls by one just as
    // byte 7 does.
    EXPECT_NE(report.find("  byte 7 (0C to 0B), byte 17 (69 to 68)\n"), std::string::npos)
        << report;
}

}  // namespace
