#include "textsamples/decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sampling/calibration.h"
#include "sampling/sample_buffer.h"
#include "tests/support/decoder_oracle.h"
#include "tests/textsamples/text_streams.h"

namespace {

// Carriers that give a threshold of 3 samples (three carrier periods) at the
// rates used below: 0.5 * 3 / 450000 * 1e6 = 3.33 and 0.3 * 3 / 270000 * 1e6
// = 3.33, both truncated to 3.
constexpr uint32_t THRESHOLD_3_AT_HALF = 450000;
constexpr uint32_t THRESHOLD_3_AT_0_3 = 270000;

std::string decode(uint32_t carrier, float rate, const std::vector<uint8_t>& bytes) {
    // Exactly the capture's bytes on the heap, so that a read past the length
    // shows in the sanitizer build.
    std::unique_ptr<uint8_t[]> samples(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), samples.get());
    CollectingFile file;
    TextWriter writer(file.get());
    decode_pulses_at_rate(carrier, rate, samples.get(), static_cast<uint16_t>(bytes.size()),
                          writer);
    EXPECT_TRUE(writer.ok());
    return file.text();
}

struct DecodeCase {
    const char* what;
    uint32_t carrier;
    float rate;
    std::vector<uint8_t> bytes;
    std::string lines;
};

TEST(DecodePulsesTest, WritesOneLinePerMarkAndSpace) {
    const std::vector<DecodeCase> cases = {
        {"the worked example: samples 1010 0000 1100 0000",
         THRESHOLD_3_AT_HALF,
         0.5f,
         {0xA0, 0xC0},
         "1:6 uSec\r\n0:12 uSec\r\n1:4 uSec\r\n0:12 uSec\r\n"},
        {"dark stretches of exactly the threshold stay inside the mark, one more ends it",
         THRESHOLD_3_AT_HALF,
         0.5f,
         {0x88, 0x80},
         "1:18 uSec\r\n0:14 uSec\r\n"},
        {"nothing to decode: the final line alone, with 0",
         THRESHOLD_3_AT_HALF,
         0.5f,
         {},
         "1:0 uSec\r\n"},
        {"a signal that begins dark: its empty first mark is left out, and the final "
         "mark counts its dark tail",
         THRESHOLD_3_AT_HALF,
         0.5f,
         {0x08},
         "0:10 uSec\r\n1:8 uSec\r\n"},
        // At 1 sample per microsecond the marks of one light sample last
        // 1.0 us and are left out, so two space lines follow each other.
        {"runs of 1.0 us or less are left out",
         900000,
         1.0f,
         {0x80, 0x40},
         "0:9 uSec\r\n0:6 uSec\r\n"},
        // 3 samples at 0.300000012 samples/us are 9.9999996 us: an ended run
        // is rounded to single precision (10.0) first, the final line is not.
        {"ended runs round to single precision, the final one truncates directly",
         THRESHOLD_3_AT_0_3,
         0.3f,
         {0xE0, 0x07},
         "1:10 uSec\r\n0:36 uSec\r\n1:9 uSec\r\n"},
        // 0.5 * 3 / 22 * 1e6 = 68181 samples, kept to 16 bits: 2645. The
        // 2646th dark sample ends the mark.
        {"the threshold keeps its low 16 bits", 22, 0.5f,
         [] {
             std::vector<uint8_t> bytes(332, 0);
             bytes[0] = 0x80;
             return bytes;
         }(),
         "1:2 uSec\r\n0:5310 uSec\r\n"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decode(c.carrier, c.rate, c.bytes), c.lines) << c.what;
    }
}

TEST(DecodePulsesTest, WritesLongRunsInFullAs32BitValues) {
    // 40000 light samples at 0.5 samples/us: 80000 us, beyond 16 bits.
    std::vector<uint8_t> bytes(5000, 0xFF);
    bytes.push_back(0x00);
    EXPECT_EQ(decode(THRESHOLD_3_AT_HALF, 0.5f, bytes), "1:80000 uSec\r\n0:16 uSec\r\n");

    // 239992 samples at 0.0001 samples/us are about 2.4e9 us: past 2^31, the
    // low 32 bits are written as a signed value.
    const std::vector<uint8_t> full(MAX_PLAY_BYTES, 0xFF);
    const int32_t wrapped = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int64_t>(239992.0L / static_cast<long double>(0.0001f))));
    ASSERT_LT(wrapped, 0);
    EXPECT_EQ(decode(1000, 0.0001f, full), "1:" + std::to_string(wrapped) + " uSec\r\n");
}

TEST(DecodePulsesTest, ConvertsAtTheRateOfTheSpeed) {
    // At speed 25584 a sample lasts 1.67515 us: 16 light samples are 26.8 us,
    // 8 dark ones 13.4 us; the threshold is 3 samples (3.98 truncated).
    const uint8_t bytes[] = {0xFF, 0xFF, 0x00};
    CollectingFile file;
    TextWriter writer(file.get());
    decode_pulses(THRESHOLD_3_AT_HALF, DEFAULT_SPEED_FILE, bytes, 3, writer);
    EXPECT_EQ(file.text(), "1:26 uSec\r\n0:13 uSec\r\n");
}

// Random captures of every kind the byte-at-a-time paths tell apart: noise,
// sparse light, carrier bursts between dark stretches, at thresholds from 0
// to far beyond a byte.
TEST(DecodeRunsTest, MatchesTheSampleBySampleWalkOnRandomCaptures) {
    std::mt19937 random(20);
    for (int trial = 0; trial < 400; ++trial) {
        // Now and then a rate so low that long runs pass 2^31 us and wrap.
        const float rate = trial % 10 == 9 ? 1e-6f
                                           : 0.05f + static_cast<float>(random() % 2000) / 1000.0f;
        const uint32_t carriers[] = {1, 10000, 38000, 56000, 200000, 2000000, 0};
        const uint32_t carrier = carriers[random() % 7];
        std::vector<uint8_t> bytes(random() % 600);
        const int kind = trial % 4;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint32_t r = random();
            switch (kind) {
                case 0: bytes[i] = static_cast<uint8_t>(r); break;
                case 1: bytes[i] = r % 8 == 0 ? static_cast<uint8_t>(1u << (r >> 8) % 8) : 0; break;
                case 2: bytes[i] = (i / 20) % 2 == 0 ? static_cast<uint8_t>(0xF0 >> (r % 5)) : 0;
                        break;
                default: bytes[i] = r % 3 == 0 ? 0 : static_cast<uint8_t>(r >> 12 & r >> 4);
            }
        }
        const std::vector<DecodedRun> expected = runs_sample_by_sample(carrier, rate, bytes);
        std::vector<DecodedRun> got;
        decode_runs(carrier, rate, bytes.data(), static_cast<uint16_t>(bytes.size()),
                    [&got](const DecodedRun& run) { got.push_back(run); });
        ASSERT_EQ(got.size(), expected.size()) << "trial " << trial;
        for (size_t i = 0; i < got.size(); ++i) {
            const DecodedRun& g = got[i];
            const DecodedRun& e = expected[i];
            ASSERT_TRUE(same_run(g, e))
                << "trial " << trial << ", run " << i << ": " << g.level << " " << g.samples
                << " against " << e.level << " " << e.samples;
        }
        // The lines written are those that printf makes of the walk's runs.
        std::string lines;
        for (const DecodedRun& run : expected) {
            char line[40];
            std::snprintf(line, sizeof line, "%d:%ld uSec\r\n", run.level, long(run.usec));
            if (run.written) lines += line;
        }
        ASSERT_EQ(decode(carrier, rate, bytes), lines) << "trial " << trial;
    }
}

struct PreambleCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t length;
    uint16_t preamble;
};

TEST(FindPreambleTest, EndsOneByteBeforeTheFirstRunOfThreeZeroBytes) {
    const std::vector<PreambleCase> cases = {
        {"run at bytes 5 to 7", {1, 2, 3, 4, 5, 0, 0, 0, 9}, 9, 4},
        {"run at bytes 2 to 4", {1, 1, 0, 0, 0}, 5, 1},
        {"runs of one or two zero bytes do not end it", {1, 0, 1, 0, 0, 1, 0, 0}, 8, 8},
        {"a run that goes past the length does not count", {1, 1, 1, 0, 0, 0}, 5, 5},
        {"nothing captured", {}, 0, 0},
        {"run at byte 1: nothing left", {1, 0, 0, 0}, 4, 0},
        {"run at byte 0 wraps", {0, 0, 0, 1}, 4, 65535},
    };
    for (const PreambleCase& c : cases) {
        std::unique_ptr<uint8_t[]> samples(new uint8_t[c.length + 1]);
        std::copy(c.bytes.begin(), c.bytes.begin() + c.length, samples.get());
        EXPECT_EQ(find_preamble(samples.get(), c.length), c.preamble) << c.what;
    }
}

struct CarrierCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t carrier;
};

TEST(EstimateCarrierTest, CountsLevelChangesFromAnAssumedDarkStart) {
    // At 0.5 samples/us a byte lasts 16 us: 62500 bytes a second.
    const std::vector<CarrierCase> cases = {
        {"0xAA: 8 changes", {0xAA}, 250000},
        {"0x55: 7 changes, the first light is no change", {0x55}, 218750},
        {"two bytes, changes across the byte boundary", {0x0F, 0x0F}, 46875},
        {"no changes", {0x00, 0x00}, 0},
        {"light throughout: one change", {0xFF}, 31250},
    };
    for (const CarrierCase& c : cases) {
        // Exactly the preamble's bytes: a read past them shows in the
        // sanitizer build.
        std::unique_ptr<uint8_t[]> samples(new uint8_t[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), samples.get());
        EXPECT_EQ(
            estimate_carrier_at_rate(0.5f, samples.get(), static_cast<uint16_t>(c.bytes.size())),
            c.carrier)
            << c.what;
    }
}

TEST(EstimateCarrierTest, UsesTheRateOfTheSpeedAndMeasuresNothingWithoutAPreamble) {
    // A 38 kHz-like burst: 0xF0 repeated, one cycle per byte of 13.4 us.
    const std::vector<uint8_t> burst(100, 0xF0);
    const long double expected =
        (static_cast<long double>(samples_per_usec(25584)) * 1e6L / 800.0L) * 200.0L * 0.5L;
    EXPECT_EQ(estimate_carrier(25584, burst.data(), 100), static_cast<int32_t>(expected));
    EXPECT_EQ(estimate_carrier(25584, burst.data(), 0), 0);
}

}  // namespace
