// From the samples of a capture to a text sample file: the first burst, the
// carrier estimated from it, and the lengths of the marks and spaces.
#pragma once

#include <cstdint>

#include "textsamples/text_file.h"

// Bytes of the first burst: one less than the index at which the first run
// of three zero bytes begins, or `length` if there is none.
uint16_t find_preamble(const uint8_t* samples, uint16_t length);

// The carrier in hertz from the level changes of bytes 0 to preamble - 1.
int32_t estimate_carrier(int32_t speed, const uint8_t* samples, uint16_t preamble);
int32_t estimate_carrier_at_rate(float rate, const uint8_t* samples, uint16_t preamble);

// Writes one "1:%ld uSec" or "0:%ld uSec" line per mark and space of bytes
// 0 to length - 1, and the final line of the run in progress.
void decode_pulses(uint32_t carrier, int32_t speed, const uint8_t* samples, uint16_t length,
                   TextWriter& out);
void decode_pulses_at_rate(uint32_t carrier, float rate, const uint8_t* samples, uint16_t length,
                           TextWriter& out);
