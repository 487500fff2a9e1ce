// The one sample buffer and the two settings that every flow shares.
#pragma once

#include <cstdint>

// Bytes of 8 samples each; the earliest sample of a byte is bit 7, 1 = light.
constexpr uint16_t SAMPLE_BUFFER_SIZE = 30000;
// The most bytes a capture reports, a binary playback loads and a text
// playback fills with the carrier: one less than the buffer.
constexpr uint16_t MAX_PLAY_BYTES = 29999;

extern uint8_t sample_buffer[SAMPLE_BUFFER_SIZE];

// The calibration figure: interval-timer ticks of 16 timing passes. Larger
// means a slower loop. Signed when stored and shown; the rate model reads it
// as unsigned.
extern int32_t cpu_speed;
// 1 selects the first parallel port (0x378/0x379); any other value the
// second (0x278/0x279).
extern int16_t lpt_port;

// The speed when the settings file gives none, or gives 0.
constexpr int32_t DEFAULT_SPEED_FILE = 25584;
// The speed when a measured, typed or command-line speed is 0.
constexpr int32_t DEFAULT_SPEED_ENTERED = 25000;
