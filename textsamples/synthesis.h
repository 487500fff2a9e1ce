// A fresh waveform from a pulse table: a square wave at the carrier, let
// through during marks and blanked during spaces, byte by byte.
#pragma once

#include <cstdint>

// Half a carrier period at `speed`, in units of 1/256 sample, low 16 bits.
uint16_t carrier_half_period(uint32_t carrier, int32_t speed);
// Overwrites bytes 0 to length - 1 of `buffer` with a square wave of the
// given half period that starts with light.
void fill_carrier(uint16_t half_period, uint8_t* buffer, uint16_t length);

// Overwrites bytes 0 to length - 1 of `buffer` with the carrier square wave.
void synthesize_carrier(uint32_t carrier, int32_t speed, uint8_t* buffer, uint16_t length);

// Fills `length` bytes with the carrier, then gates them with the
// 0-terminated `durations`; `length` becomes the number of bytes that hold
// the gated signal, never more than it was.
void synthesize_waveform(const uint16_t* durations, int32_t carrier, int32_t speed, uint8_t* buffer,
                         uint16_t& length);
