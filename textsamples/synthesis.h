// A fresh waveform from a pulse table: a square wave at the carrier, let
// through during marks and blanked during spaces, byte by byte.
#pragma once

#include <cstdint>

// Overwrites bytes 0 to length - 1 of `buffer` with the carrier square wave.
void synthesize_carrier(uint32_t carrier, int32_t speed, uint8_t* buffer, uint16_t length);

// Fills `length` bytes with the carrier, then gates them with the
// 0-terminated `durations`; `length` becomes the number of bytes that hold
// the gated signal, never more than it was.
void synthesize_waveform(const uint16_t* durations, int32_t carrier, int32_t speed, uint8_t* buffer,
                         uint16_t& length);
