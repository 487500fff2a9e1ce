// A binary capture read to the limit of what it holds: the carrier and its
// duty cycle from every carrier cycle of every mark, and each mark and space
// from the pulses at its two ends rather than from a threshold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Carriers below this are taken for no carrier: a receiver that puts out
// the envelope alone gives pulses a bit apart, not a carrier's cycles.
constexpr double MIN_CARRIER_LIKE_HZ = 15000.0;

struct PreciseCapture {
    double carrier_hz = 0;        // from the cycles of every measured mark
    double duty_cycle = 0;        // the light part of a carrier period, 0 to 1
    uint32_t measured_marks = 0;  // marks of two carrier periods or more
    // Marks shorter than two carrier periods: too few cycles to tell where
    // they end, so taken from their first to their last light sample, as
    // the text recording of quivox takes every mark.
    uint32_t short_marks = 0;
    uint64_t lead_in_us = 0;             // dark before the first mark
    std::vector<uint32_t> durations_us;  // mark first, then space, mark, ...
};

// Decodes bytes 0 to length - 1 (8 samples each, the earliest in bit 7, 1
// for light) at `rate` samples per microsecond:
// - the carrier period is the mean spacing of the pulse starts within the
//   marks, and the duty cycle the mean light share of their periods, over
//   every mark of three pulses or more;
// - a mark begins at its first light sample; it ends where its last pulse
//   ends when that pulse is visibly cut short, and otherwise in the middle
//   of the dark phase after it, where the capture cannot tell the end
//   closer; each space is the rest up to the next mark;
// - the dark after the last mark, up to the end of the samples, is the last
//   space.
// False, with `why`, when no mark has the pulses of a carrier.
bool decode_capture_precisely(const uint8_t* samples, uint16_t length, float rate,
                              PreciseCapture& out, std::string& why);
