#include "noisy_captures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "signal_text.h"

namespace {

// Every duration `factor` times as long: a remote whose clock runs slow.
std::string slower(const char* text, double factor) {
    std::vector<uint32_t> runs = runs_of(text);
    for (uint32_t& run : runs) run = static_cast<uint32_t>(std::lround(run * factor));
    return text_of(runs);
}

// Real captures that noise bends: identification reads the frames sent
// (irtool/protocols/glitch_repair.h). A lone NEC repeat is no frame to it
// (NEC1 is read only with its first frame): its glitch adds none either.
TEST(NoisyCaptures, AGlitchLeavesTheNecFrameReadable) {
    struct Case {
        const char* capture;
        const char* runs;
        const char* found;
    } cases[] = {
        {"NoiseMidSample", NOISE_MID_SAMPLE, "NEC address 0x04, command 0x02, scancode nec:0x402"},
        {"NoiseMidSample, the repeat frame", NOISE_MID_SAMPLE_REPEAT, "none"},
        {"NoiseAtEndOfSample", NOISE_AT_END_OF_SAMPLE,
         "NEC address 0x04, command 0x03, scancode nec:0x403"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.capture;
}

// Sharp remotes whose 0-bit spaces are 780 us, not 680, still read when their
// clock runs 10 % slow (858 us): the frame with its echo, then the frame
// alone (Sharp{1}).
TEST(NoisyCaptures, SharpWithLongZeroSpacesReadsTenPerCentSlower) {
    struct Case {
        const char* capture;
        const char* runs;
        const char* found;
    } cases[] = {
        {"Keystone", SHARP_KEYSTONE, "Sharp address 0x0D, command 0x8B, scancode sharp:0xd8b; Sharp{1} D=13,F=139"},
        {"Eco+quiet", SHARP_ECO_QUIET, "Sharp address 0x0D, command 0x19, scancode sharp:0xd19; Sharp{1} D=13,F=25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identified(c.runs), c.found) << c.capture;
        EXPECT_EQ(identified(slower(c.runs, 1.1)), c.found) << c.capture << ", 10 % slower";
    }
}

}  // namespace
