// Nominal timings of the protocols, in microseconds, as their definitions
// give them: one table that the encoders and the identification share.
#pragma once

#include <cstdint>

// Pulse-distance protocols: a header (mark, space), then per bit a mark of
// fixed length and a space whose length is the bit, then a closing mark.
struct PulseDistanceTiming {
    uint32_t header_mark;
    uint32_t header_space;
    uint32_t bit_mark;
    uint32_t zero_space;
    uint32_t one_space;
    int bits;  // sent least significant bit first
    // What the kernel's decoder allows the bit marks and spaces either way
    // (half its unit), where that is wider than matches_duration; 0: none.
    uint32_t bit_margin;
};

// The kernel's NEC decoder: a unit of 563, bits within half of it (iMON
// remotes send 0-bit spaces of 375); Samsung's frames go through it too.
constexpr uint32_t NEC_KERNEL_MARGIN = 281;
constexpr PulseDistanceTiming NEC_TIMING{9000, 4500, 560, 560, 1690, 32, NEC_KERNEL_MARGIN};
constexpr uint32_t NEC_REPEAT_SPACE = 2250;  // 9000 mark, 2250 space, 560 mark
constexpr PulseDistanceTiming SAMSUNG_TIMING{4500, 4500, 560, 560, 1690, 32, NEC_KERNEL_MARGIN};
// The kernel's JVC decoder: half its unit of 525.
constexpr PulseDistanceTiming JVC_TIMING{8400, 4200, 525, 525, 1575, 16, 262};
// Kaseikyo: T = 432; header 8T and 4T, bits T and T or 3T. The kernel has
// no decoder for it.
constexpr PulseDistanceTiming PANASONIC_TIMING{3456, 1728, 432, 432, 1296, 48, 0};

// Sony SIRC, pulse width: a header mark, then per bit a space of 600 and a
// mark of 1200 (1) or 600 (0).
constexpr uint32_t SONY_HEADER_MARK = 2400;
constexpr uint32_t SONY_SPACE = 600;
constexpr uint32_t SONY_ZERO_MARK = 600;
constexpr uint32_t SONY_ONE_MARK = 1200;
// The kernel's Sony decoder: half its unit of 600 for the spaces and bits.
constexpr uint32_t SONY_KERNEL_MARGIN = 300;

// RC5, bi-phase: 14 bits of two halves of 889 each (64 carrier periods at
// 36 kHz); 1 is dark then light, 0 light then dark; most significant bit first.
constexpr uint32_t RC5_HALF_BIT = 889;
constexpr int RC5_BITS = 14;
// The kernel's bi-phase decoders (RC5, RC6) take each run within half a unit
// of a whole number of units.

// RC6 mode 0: T = 444 (16 carrier periods at 36 kHz); a leader of 6T light
// and 2T dark, then a start bit, 3 mode bits, the toggle bit of double
// width, 8 address bits and 8 command bits, each half T long; 1 is light then
// dark, 0 dark then light.
constexpr uint32_t RC6_UNIT = 444;
constexpr uint32_t RC6_LEADER_MARK = 2666;
constexpr uint32_t RC6_LEADER_SPACE = 889;
