// The pieces the templates (pulse_pairs.cpp, biphase.cpp, serial.cpp)
// share: the classes of the runs, durations as measured and as nominal, a
// frame reading built element by element, and the runs counted in half
// bits or bit times. Inside the analysis only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/analyze/reading.h"

namespace analyze::templates {

// The classes of the marks and of the spaces inside frames (gaps apart).
struct Pools {
    std::vector<DurationClass> marks;
    std::vector<DurationClass> spaces;
};

Pools pool_runs(const CaptureFrames& captures);

// A run as measured: without the skew, in whole units where it is within
// the tolerance of up to `max_units` of them.
Duration measured(const Timing& timing, double us, bool mark, int max_units = 256);
// `units` units.
Duration nominal(bool mark, int units, double unit_us);

// A capture's unit to the microsecond: its scatter makes the fractions noise.
Timing settled(Timing t, bool clean);

// How far a run of a capture may lie from a whole number of half bits or
// bit times: with the scatter, but never so far that any length of run
// would be one (noise read as levels of a small unit).
double level_tolerance(const Timing& timing);

// A duration outside the coding, as measured.
void push_item(FrameReading& fr, const Timing& timing, double us, bool mark);
// `bits` more bits of bit coding `code`, joined to the bits before them.
void push_bits(FrameReading& fr, int bits, int code);
// The frame's ending: the gap as measured, less `swallowed` (the space of
// a last bit that merged into it).
void end_frame(FrameReading& fr, const RawFrame& raw, const Timing& timing, double swallowed);
// The reading's counts of runs and bits, from its frames.
void total_up(Reading& r);

// "64 of 67 runs read as 32 bits".
std::string runs_read(const Reading& r);
// "1 kind", "3 kinds".
std::string count_text(size_t n, const char* one, const char* many);

enum Level : uint8_t { dark = 0, light = 1 };

struct HalfRuns {
    std::vector<int> halves;  // per run: half bits, 0 where it is none of 1 to `most`
};

// The length of the shortest runs, a first guess at a half bit or bit
// time: the mean of the runs near the tenth percentile, marks and spaces
// together (so the receiver's skew evens out), robust where scatter joins
// classes of like durations.
double shortest_unit(const CaptureFrames& captures);

// Where the bi-phase and serial readers start: whether the input is
// clean, and a first guess at the unit; false when there are not both
// marks and spaces to read.
bool start_levels(const CaptureFrames& captures, Reading& r, bool& clean, double& unit);

// Half bits (or bit times) per run; a run of three or four halves may lie
// half as far again from its length where `widen` (two halves' scatter).
HalfRuns count_halves(const std::vector<double>& runs, double unit, double tolerance, int most,
                      bool widen = true);

}  // namespace analyze::templates
