// From the samples of a capture to a text sample file: the first burst, the
// carrier estimated from it, and the lengths of the marks and spaces.
#pragma once

#include <cstdint>
#include <functional>

#include "textsamples/text_file.h"

// Bytes of the first burst: one less than the index at which the first run
// of three zero bytes begins, or `length` if there is none.
uint16_t find_preamble(const uint8_t* samples, uint16_t length);

// The carrier in hertz from the level changes of bytes 0 to preamble - 1.
int32_t estimate_carrier(int32_t speed, const uint8_t* samples, uint16_t preamble);
int32_t estimate_carrier_at_rate(float rate, const uint8_t* samples, uint16_t preamble);

// One run of the decoded signal as its text line would carry it.
struct DecodedRun {
    int level;         // 1 for a mark (light), 0 for a space (dark)
    uint32_t samples;  // samples of the run, as the line's duration counts them
    bool final;        // the run still in progress when the samples end
    // Whether the run has a line: a final run always, an ended one only when
    // it lasts more than 1.0 microsecond.
    bool written;
    // The whole microseconds of the line: an ended run rounded to single
    // precision, then truncated; the final one truncated directly.
    int32_t usec;
};

// Walks bytes 0 to length - 1 and hands every run, the final one last, to
// `sink`, in the order of the signal.
void decode_runs(uint32_t carrier, float rate, const uint8_t* samples, uint16_t length,
                 const std::function<void(const DecodedRun&)>& sink);

// Writes one "1:%ld uSec" or "0:%ld uSec" line per mark and space of bytes
// 0 to length - 1, and the final line of the run in progress.
void decode_pulses(uint32_t carrier, int32_t speed, const uint8_t* samples, uint16_t length,
                   TextWriter& out);
void decode_pulses_at_rate(uint32_t carrier, float rate, const uint8_t* samples, uint16_t length,
                           TextWriter& out);
