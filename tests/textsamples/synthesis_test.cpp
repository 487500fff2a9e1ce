#include "textsamples/synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "sampling/calibration.h"
#include "sampling/sample_buffer.h"
#include "tests/textsamples/text_streams.h"

namespace {

// The lengths in samples of the runs of equal level in `bytes`, bit 7 first;
// the last run, cut off by the end of the bytes, is left out.
std::vector<int> runs_of(const std::vector<uint8_t>& bytes) {
    std::vector<int> runs;
    int level = -1;
    int run = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const int sample = (byte >> bit) & 1;
            if (sample != level && level != -1) {
                runs.push_back(run);
                run = 0;
            }
            level = sample;
            ++run;
        }
    }
    return runs;
}

std::vector<uint8_t> filled(uint16_t half_period, uint16_t length) {
    std::vector<uint8_t> bytes(length, 0x5A);
    fill_carrier(half_period, bytes.data(), length);
    return bytes;
}

struct HalfPeriodCase {
    uint32_t carrier;
    int32_t speed;
    uint16_t half_period;
};

TEST(CarrierHalfPeriodTest, IsTheHalfPeriodIn256thsOfASampleLow16Bits) {
    const std::vector<HalfPeriodCase> cases = {
        {38000, DEFAULT_SPEED_FILE, 2010},  // S = 15.7095 samples
        {37310, DEFAULT_SPEED_FILE, 2048},  // S just at 16 samples
        {37311, DEFAULT_SPEED_FILE, 2047},  // S just under
        {1, DEFAULT_SPEED_FILE, 61520},     // 128 * 596960.6 = 76410957, low 16 bits
        {0, DEFAULT_SPEED_FILE, 0},         // no division by zero
        {static_cast<uint32_t>(-38000), DEFAULT_SPEED_FILE, 0},  // a negative carrier
    };
    for (const HalfPeriodCase& c : cases) {
        EXPECT_EQ(carrier_half_period(c.carrier, c.speed), c.half_period) << c.carrier;
    }
}

TEST(FillCarrierTest, FlipsAtMostOncePerSampleWhenThePhasePassesTheHalfPeriod) {
    // Exactly 8 samples: the strict comparison makes the first run 9 long.
    const std::vector<int> at_2048 = runs_of(filled(2048, 40));
    ASSERT_GE(at_2048.size(), 30u);
    EXPECT_EQ(at_2048[0], 9);
    for (size_t i = 1; i < at_2048.size(); ++i) EXPECT_EQ(at_2048[i], 8) << "run " << i;

    const std::vector<int> at_2047 = runs_of(filled(2047, 40));
    for (size_t i = 0; i < at_2047.size(); ++i) EXPECT_EQ(at_2047[i], 8) << "run " << i;

    // A half period under one sample flips on every sample.
    EXPECT_EQ(filled(100, 2), (std::vector<uint8_t>{0xAA, 0xAA}));
    EXPECT_EQ(filled(0, 2), (std::vector<uint8_t>{0xAA, 0xAA}));
}

TEST(FillCarrierTest, Runs38000HertzAtTheDefaultSpeedOnAcrossBytes) {
    const std::vector<uint8_t> bytes = filled(carrier_half_period(38000, DEFAULT_SPEED_FILE), 2000);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
              (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFE, 0x01, 0xFE, 0x01}));
    const std::vector<int> runs = runs_of(bytes);
    EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 7),
              (std::vector<int>{8, 8, 8, 8, 8, 8, 7}));
    // 2010 / 256 = 7.852 samples a run, on average, over the whole fill.
    long total = 0;
    for (int run : runs) total += run;
    EXPECT_NEAR(static_cast<double>(total) / runs.size(), 2010.0 / 256.0, 0.01);
}

class SynthesizeWaveformTest : public testing::Test {
protected:
    // What the carrier fill alone gives for the whole preset length.
    std::vector<uint8_t> carrier_only(int32_t carrier, int32_t speed) {
        std::vector<uint8_t> bytes(MAX_PLAY_BYTES);
        synthesize_carrier(static_cast<uint32_t>(carrier), speed, bytes.data(), MAX_PLAY_BYTES);
        return bytes;
    }

    // Synthesizes into a buffer of exactly MAX_PLAY_BYTES bytes on the heap,
    // so that a write past the preset length shows in the sanitizer build.
    std::vector<uint8_t> synthesize(std::vector<uint32_t> durations, int32_t carrier, int32_t speed,
                                    uint16_t& length) {
        durations.push_back(0);
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[MAX_PLAY_BYTES]);
        length = MAX_PLAY_BYTES;
        synthesize_waveform(durations.data(), carrier, speed, buffer.get(), length);
        return std::vector<uint8_t>(buffer.get(), buffer.get() + MAX_PLAY_BYTES);
    }
};

TEST_F(SynthesizeWaveformTest, KeepsTheCarrierInMarksAndClearsSpaces) {
    // 9000, 4500 and 560 us at 1.675 us a sample: 671, 335 and 41 bytes.
    uint16_t length = 0;
    const std::vector<uint8_t> bytes =
        synthesize({9000, 4500, 560}, 38000, DEFAULT_SPEED_FILE, length);
    EXPECT_EQ(length, 1047);
    EXPECT_EQ(static_cast<int32_t>(length) * 8, 8376);

    // The mark after the space shows the wave in the phase it has there; the
    // bytes past the gated signal keep the carrier, unsent.
    std::vector<uint8_t> expected = carrier_only(38000, DEFAULT_SPEED_FILE);
    std::fill(expected.begin() + 671, expected.begin() + 1006, 0);
    EXPECT_EQ(bytes, expected) << first_difference_of(expected, bytes);
}

struct GatingCase {
    const char* what;
    std::vector<uint32_t> durations;
    std::vector<bool> marks;  // for each byte sent: true if it keeps the carrier
};

TEST_F(SynthesizeWaveformTest, TruncatesEachEntryToWholeBytesOnItsOwn) {
    // At speed 25584 a byte lasts 13.4 us.
    const std::vector<GatingCase> cases = {
        {"14 us is one byte", {14}, {true}},
        {"13 us is no byte but still makes the next entry a space", {13, 14}, {false}},
        {"20 us is 1.49 bytes: 1 each, nothing carried",
         {20, 20, 20, 20},
         {true, false, true, false}},
        {"a 0 entry ends the table", {14, 0, 14}, {true}},
        {"an empty table", {}, {}},
    };
    const std::vector<uint8_t> wave = carrier_only(38000, DEFAULT_SPEED_FILE);
    for (const GatingCase& c : cases) {
        uint16_t length = 0;
        const std::vector<uint8_t> bytes =
            synthesize(c.durations, 38000, DEFAULT_SPEED_FILE, length);
        ASSERT_EQ(length, c.marks.size()) << c.what;
        for (size_t i = 0; i < c.marks.size(); ++i) {
            EXPECT_EQ(bytes[i], c.marks[i] ? wave[i] : 0) << c.what << ", byte " << i;
        }
    }
}

TEST_F(SynthesizeWaveformTest, NeverGatesPastThePresetLength) {
    // At speed 100 a sample lasts 0.0065 us: 65535 us would be 1.25 million
    // bytes.
    uint16_t length = 0;
    const std::vector<uint8_t> bytes = synthesize({65535, 65535}, 38000, 100, length);
    EXPECT_EQ(length, MAX_PLAY_BYTES);
    EXPECT_EQ(bytes, carrier_only(38000, 100));

    // A shorter preset length bounds both the fill and the gating.
    std::vector<uint8_t> buffer(20, 0x5A);
    const uint32_t durations[] = {9000, 0};
    uint16_t short_length = 10;
    synthesize_waveform(durations, 38000, DEFAULT_SPEED_FILE, buffer.data(), short_length);
    EXPECT_EQ(short_length, 10);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 10, buffer.end()),
              std::vector<uint8_t>(10, 0x5A));
}

TEST(DurationBytesTest, TruncatesEachDurationTimesTheRateToWholeBytes) {
    struct Case {
        uint32_t duration_us;
        int32_t speed;
        uint64_t bytes;
    } cases[] = {
        {9000, DEFAULT_SPEED_FILE, 671},
        {4500, DEFAULT_SPEED_FILE, 335},
        {560, DEFAULT_SPEED_FILE, 41},
        {13, DEFAULT_SPEED_FILE, 0},
        {14, DEFAULT_SPEED_FILE, 1},
        {65535, DEFAULT_SPEED_FILE, 4890},
        // Past 16 bits, the same formula on the whole value.
        {65536, DEFAULT_SPEED_FILE, 4890},
        {89584, DEFAULT_SPEED_FILE, 6684},  // a gap between two RC5 frames
        {500000, DEFAULT_SPEED_FILE, 37310},
        {4294967295u, DEFAULT_SPEED_FILE, 320490783},
        // At speed 1, 15272.64 samples a microsecond: past 32 bits, unwrapped.
        {65535, 1, 125111562},
        {4294967295u, 1, 8199436499082},
        {89584, 0, 0},  // a speed of 0 gives no samples at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(duration_bytes(c.duration_us, samples_per_usec(static_cast<uint32_t>(c.speed))),
                  c.bytes)
            << c.duration_us << " us at speed " << c.speed;
    }
}

TEST_F(SynthesizeWaveformTest, PlaysEveryEntryInOrderUntilTheBufferIsFull) {
    // 600 entries of one byte each (14 us at speed 25584): all of them
    // gated, marks and spaces in turn.
    std::vector<uint32_t> durations(600, 14);
    uint16_t length = 0;
    std::vector<uint8_t> bytes = synthesize(durations, 38000, DEFAULT_SPEED_FILE, length);
    const std::vector<uint8_t> wave = carrier_only(38000, DEFAULT_SPEED_FILE);
    ASSERT_EQ(length, 600);
    for (size_t i = 0; i < 600; ++i) {
        ASSERT_EQ(bytes[i], i % 2 == 0 ? wave[i] : 0) << "byte " << i;
    }

    // 40000 of them fill the buffer: the gating stops at its last byte.
    durations.assign(40000, 14);
    bytes = synthesize(durations, 38000, DEFAULT_SPEED_FILE, length);
    ASSERT_EQ(length, MAX_PLAY_BYTES);
    EXPECT_EQ(bytes[MAX_PLAY_BYTES - 1], wave[MAX_PLAY_BYTES - 1]);  // entry 29998, a mark
    EXPECT_EQ(bytes[MAX_PLAY_BYTES - 2], 0);

    // A held button: frames apart by a gap past 16 bits. The gap takes
    // 6684 bytes, not the 1795 of its low 16 bits (24048 us).
    bytes = synthesize({9000, 89584, 9000}, 38000, DEFAULT_SPEED_FILE, length);
    ASSERT_EQ(length, 671 + 6684 + 671);
    std::vector<uint8_t> expected = wave;
    std::fill(expected.begin() + 671, expected.begin() + 671 + 6684, 0);
    EXPECT_EQ(bytes, expected) << first_difference_of(expected, bytes);
}

TEST(GatedBytesTest, IsWhatTheGatingTakesWithoutTheBuffersBound) {
    struct Case {
        std::vector<uint32_t> durations;  // 0 added
        uint64_t bytes;
    } cases[] = {
        {{9000, 4500, 560}, 1047},
        {{500000, 1000, 560}, 37425},  // 37310 + 74 + 41
        {{9000, 0, 560}, 671},         // a 0 ends the table
        {{}, 0},
    };
    for (Case& c : cases) {
        c.durations.push_back(0);
        EXPECT_EQ(gated_bytes(c.durations.data(), DEFAULT_SPEED_FILE), c.bytes);
        std::vector<uint8_t> buffer(MAX_PLAY_BYTES);
        uint16_t length = MAX_PLAY_BYTES;
        synthesize_waveform(c.durations.data(), 38000, DEFAULT_SPEED_FILE, buffer.data(), length);
        EXPECT_EQ(length, std::min<uint64_t>(c.bytes, MAX_PLAY_BYTES));
    }
}

}  // namespace
