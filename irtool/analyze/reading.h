// The templates: each reads every frame of every capture as one way of
// coding bits into marks and spaces, and says how much of the signal that
// explains. Pulse pairs (pulse distance, pulse width, both, and several bits
// per pair as RC-MM sends them), bi-phase in both polarities with
// double-width bits where RC6 puts its toggle, and serial (a level per bit
// time, framed in bytes like a UART where it is).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/analyze/frames.h"
#include "irtool/analyze/structure.h"
#include "irtool/analyze/timing.h"

namespace analyze {

// One frame as a template reads it. The durations of its Kind::duration
// elements are as measured (without the skew) and whole units only where
// they are within the tolerance; the ending is a gap: the measured space
// after the frame less whatever of it belongs to the last bit.
struct FrameReading {
    Frame frame;
    std::vector<uint8_t> bits;
    size_t runs = 0;       // the frame's runs (without its gap)
    size_t data_runs = 0;  // of them, those inside runs of bits
    size_t items = 0;      // durations outside the coding (lead-in, trailer, ...)
    double length_us = 0;  // from its first mark to the end of its gap
    bool has_gap = false;  // false: the capture ended on the frame's last mark
};

struct Reading {
    Coding coding = Coding::pulse_distance;
    double unit_us = 0;
    std::vector<BitCode> bit_codes;
    bool msb_first = false;  // the order the template's own convention gives
    Timing timing;
    std::vector<std::vector<FrameReading>> captures;  // per capture, per frame
    size_t runs = 0;
    size_t data_runs = 0;
    size_t bits = 0;
    // What the template found, for "no structure found" and the report:
    // "37 kinds of mark and space pair; no 2, 4 or 16 of them carry the
    // bits".
    std::string summary;

    double coverage() const { return runs == 0 ? 0 : double(data_runs) / double(runs); }
};

using CaptureFrames = std::vector<std::vector<RawFrame>>;

Reading read_pulse_pairs(const CaptureFrames& captures);
Reading read_biphase(const CaptureFrames& captures);
Reading read_serial(const CaptureFrames& captures);

// Whether the input looks rendered rather than captured: every class of
// like durations with more than one member spans at most 3 microseconds.
bool clean_input(const CaptureFrames& captures);

}  // namespace analyze
