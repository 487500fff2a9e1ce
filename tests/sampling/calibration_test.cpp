#include "sampling/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/interval_timer.h"
#include "platform/simulated_pc.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/support/recording_platform.h"

namespace {

using Event = PlatformEvent;

// Answers reads of port 0x40 with the bytes of `count`, low byte first.
void serve_count(RecordingPlatform& platform, uint16_t count) {
    auto high_next = std::make_shared<bool>(false);
    platform.read_handler = [count, high_next](uint16_t port) -> uint8_t {
        if (port != PIT_CHANNEL0) return 0xFF;
        const bool high = *high_next;
        *high_next = !high;
        return static_cast<uint8_t>(high ? count >> 8 : count & 0xFF);
    };
}

TEST(IntervalTimer, StartArmsChannel0InMode2FromAFullCount) {
    RecordingPlatform platform;
    pit_start();
    EXPECT_EQ(platform.trace(), "out 0x43 0x34\nout 0x40 0x00\nout 0x40 0x00\n");
}

// The ticks since a full count of 65536: 0 for a count that has not moved.
TEST(IntervalTimer, ElapsedIsTheTwosComplementOfTheLatchedCount) {
    const struct {
        uint16_t count;
        uint32_t ticks;
    } cases[] = {{0, 0}, {1, 65535}, {65535, 1}, {0x1234, 65536 - 0x1234}, {65436, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        RecordingPlatform platform;
        serve_count(platform, c.count);
        EXPECT_EQ(pit_elapsed(), c.ticks);
        char expected[96];
        std::snprintf(expected, sizeof expected, "out 0x43 0x00\nin 0x40 0x%02x\nin 0x40 0x%02x\n",
                      c.count & 0xFF, c.count >> 8);
        EXPECT_EQ(platform.trace(), expected);
    }
}

// Sixteen passes, each a fresh start of the timer, 800 writes of 0 to the
// first port's data register and a latched read; masked once around all.
TEST(MeasureCpuSpeed, TimesSixteenPassesOfTheTransmitLoopOnTheFirstPort) {
    RecordingPlatform platform;
    serve_count(platform, 65535);  // one tick a pass
    lpt_port = 2;
    const int32_t speed = measure_cpu_speed();
    lpt_port = 1;
    EXPECT_EQ(speed, 16);

    std::vector<Event> expected{{Event::mask, 0, 0}};
    for (int pass = 0; pass < CALIBRATION_PASSES; ++pass) {
        expected.push_back({Event::write, PIT_CONTROL, PIT_ARM_MODE2});
        expected.push_back({Event::write, PIT_CHANNEL0, 0});
        expected.push_back({Event::write, PIT_CHANNEL0, 0});
        for (int write = 0; write < CALIBRATION_BYTES * 8; ++write) {
            expected.push_back({Event::write, LPT1_DATA, 0});
        }
        expected.push_back({Event::write, PIT_CONTROL, PIT_LATCH0});
        expected.push_back({Event::read, PIT_CHANNEL0, 0xFF});
        expected.push_back({Event::read, PIT_CHANNEL0, 0xFF});
    }
    expected.push_back({Event::unmask, 0, 0});
    EXPECT_TRUE(platform.events == expected) << "trace:\n" << platform.trace().substr(0, 400);
    EXPECT_TRUE(platform.claims.empty());
}

TEST(MeasureCpuSpeed, SumsPassesIntoThirtyTwoBits) {
    const struct {
        uint16_t count;
        int32_t speed;
    } cases[] = {{0, 0}, {1, 16 * 65535}, {65436, 1600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        RecordingPlatform platform;
        serve_count(platform, c.count);
        EXPECT_EQ(measure_cpu_speed(), c.speed);
    }
}

// On the simulated PC the figure follows the virtual access time.
class SimulatedTimer : public testing::Test {
protected:
    void TearDown() override { stop_simulated_pc(); }
    void start(double access_ns) {
        SimulatedPcConfig config;
        config.access_ns = access_ns;
        ASSERT_TRUE(start_simulated_pc(config));
    }
};

TEST_F(SimulatedTimer, TheDefaultAccessTimeMeasuresTheDefaultSpeed) {
    start(SimulatedPcConfig{}.access_ns);
    EXPECT_EQ(measure_cpu_speed(), DEFAULT_SPEED_FILE);
}

TEST_F(SimulatedTimer, TwiceTheAccessTimeMeasuresAboutTwiceTheSpeed) {
    start(2 * SimulatedPcConfig{}.access_ns);
    const int32_t speed = measure_cpu_speed();
    EXPECT_NEAR(speed, 2 * DEFAULT_SPEED_FILE, 32);
}

TEST_F(SimulatedTimer, APassOfMoreThan65535TicksWraps) {
    // Half a tick per access: 2 x 65636 + 1 accesses after the start put the
    // latch half a tick past 65,636 ticks.
    const double tick_ns = 1e9 / PIT_INPUT_HZ;
    start(tick_ns / 2);
    pit_start();
    for (int i = 0; i < 2 * 65636; ++i) port_write(LPT1_DATA, 0);
    EXPECT_EQ(pit_elapsed(), 100u);
}

// The rate model reproduces the worked values to the printed digits.
TEST(SamplesPerUsec, ReproducesTheWorkedValues) {
    const struct {
        uint32_t speed;
        const char* rate;             // samples per microsecond, %.9g
        const char* usec_per_sample;  // %.5f
    } cases[] = {
        {25584, "0.596960604", "1.67515"},
        {25000, "0.610905588", "1.63691"},
        {16, "954.540039", "0.00105"},
        {1048560, "0.0145653468", "68.65611"},
        // A cpu_speed of -1 is read as 4294967295.
        {static_cast<uint32_t>(int32_t{-1}), "3.55593875e-06", "281219.69222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const float rate = samples_per_usec(c.speed);
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", rate);
        EXPECT_STREQ(text, c.rate);
        std::snprintf(text, sizeof text, "%.5f", 1.0 / rate);
        EXPECT_STREQ(text, c.usec_per_sample);
    }
}

// One rounding of the exact quotient: float arithmetic, or rounding the
// steps one by one, would miss some of these.
TEST(SamplesPerUsec, RoundsOnceToSinglePrecisionForEveryMeasurableSpeed) {
    const double tick = static_cast<double>(PIT_TICK_USEC);
    int mismatches = 0;
    uint32_t first = 0;
    for (uint32_t speed = 1; speed <= 1048576; ++speed) {
        const float expected = static_cast<float>(800.0 / (speed * 0.0625 * tick));
        if (samples_per_usec(speed) != expected && mismatches++ == 0) first = speed;
    }
    EXPECT_EQ(mismatches, 0) << "first at speed " << first;
}

}  // namespace
