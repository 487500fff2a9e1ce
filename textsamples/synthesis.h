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

// Bytes of 8 samples that one duration of `duration_us` microseconds takes
// at `rate` samples per microsecond: trunc((d x R) x 0.125), on its own.
uint64_t duration_bytes(uint32_t duration_us, float rate);

// Fills `length` bytes with the carrier, then gates them with the
// 0-terminated `durations`, in order, until the first 0 or until the
// buffer's `length` bytes are full; `length` becomes the number of bytes
// that hold the gated signal, never more than it was.
void synthesize_waveform(const uint32_t* durations, int32_t carrier, int32_t speed, uint8_t* buffer,
                         uint16_t& length);

// The bytes that gating the 0-terminated `durations` at `speed` takes when
// no length bounds it: what synthesize_waveform gates into a buffer large
// enough.
uint64_t gated_bytes(const uint32_t* durations, int32_t speed);
