// A transmission's emitter samples turned back into pulses and spaces, as
// the lirc backend sends them.

#include "platform/emitter_pulses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Emitter samples of a random signal, taken as the simulated PC takes them:
// sample k at k sample periods, light in the even half periods of a mark.
// Each mark is an odd number of half periods, so that it ends on light and
// what the emitter shows of it is the whole mark.
struct RandomSignal {
    uint32_t carrier_hz;
    double sample_ns;
    std::vector<double> edges_us;  // mark start, mark end, mark start, ...
    std::vector<uint8_t> samples;
    uint64_t count = 0;
};

RandomSignal random_signal(std::mt19937& random) {
    RandomSignal s;
    s.carrier_hz = std::uniform_int_distribution<uint32_t>(30000, 60000)(random);
    s.sample_ns = std::uniform_real_distribution<double>(900, 2500)(random);
    const double half_us = 500000.0 / s.carrier_hz;
    const int marks = std::uniform_int_distribution<int>(1, 40)(random);
    double t = std::uniform_real_distribution<double>(0, 300)(random);
    for (int m = 0; m < marks; ++m) {
        s.edges_us.push_back(t);
        t += (2 * std::uniform_int_distribution<int>(1, 60)(random) + 1) * half_us;
        s.edges_us.push_back(t);
        t += std::uniform_real_distribution<double>(150, 20000)(random);
    }
    s.count = static_cast<uint64_t>(t * 1000 / s.sample_ns) + 1;
    s.samples.assign((s.count + 7) / 8, 0);
    size_t mark = 0;
    for (uint64_t k = 0; k < s.count; ++k) {
        const double at = static_cast<double>(k) * s.sample_ns / 1000;
        while (mark < s.edges_us.size() / 2 && at >= s.edges_us[2 * mark + 1]) ++mark;
        if (mark == s.edges_us.size() / 2 || at < s.edges_us[2 * mark]) continue;
        const auto half = static_cast<uint64_t>((at - s.edges_us[2 * mark]) / half_us);
        if (half % 2 == 0) s.samples[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
    }
    return s;
}

// Random signals come back from their samples with every edge within one
// sample (and the microsecond the device counts in), the carrier within
// 0.5 % and the duty cycle near half.
TEST(LircConversion, RandomSignalsRoundTripWithinOneSample) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 200; ++round) {
        const RandomSignal s = random_signal(random);
        SCOPED_TRACE(testing::Message() << "signal " << round << ": " << s.carrier_hz << " Hz, "
                                        << s.sample_ns << " ns a sample");
        LircPulses pulses;
        emitter_samples_to_pulses(s.samples.data(), s.count, s.sample_ns, pulses);
        ASSERT_EQ(pulses.durations_us.size(), s.edges_us.size() - 1);
        EXPECT_NEAR(pulses.carrier_hz, s.carrier_hz, s.carrier_hz * 0.005);
        EXPECT_NEAR(pulses.duty_percent, 50, 6);
        double edge = 0;
        const double tolerance = s.sample_ns / 1000 + 0.5;
        for (size_t i = 0; i < pulses.durations_us.size(); ++i) {
            edge += pulses.durations_us[i];
            ASSERT_NEAR(edge, s.edges_us[i + 1] - s.edges_us[0], tolerance) << "edge " << i + 1;
        }
    }
}

TEST(LircConversion, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<uint8_t> samples;
        uint64_t count;
        std::vector<uint32_t> durations;
        uint32_t carrier_hz;
    };
    const Case cases[] = {
        {"nothing lit", {0x00, 0x00}, 16, {}, 0},
        {"no samples", {}, 0, {}, 0},
        // 10 us a sample: a period of 40 us (25 kHz), light half of it.
        {"one mark, dark around it", {0x0C, 0xCC, 0xC0}, 24, {140}, 25000},
        {"lit to the last sample", {0x00, 0x03}, 16, {20}, 0},
        // A period of 160 us is no IR carrier: every run of light a pulse.
        {"slow flicker", {0xFF, 0x00, 0xFF, 0x00, 0xFF}, 40, {80, 80, 80, 80, 80}, 0},
        {"the count stops short of the byte", {0xFF}, 4, {40}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LircPulses pulses;
        emitter_samples_to_pulses(c.samples.data(), c.count, 10000, pulses);
        EXPECT_EQ(pulses.durations_us, c.durations);
        EXPECT_EQ(pulses.carrier_hz, c.carrier_hz);
    }
}

}  // namespace
