// What the templates' readers (pulse_pairs.cpp, biphase.cpp, serial.cpp)
// share: the classes of a signal's runs, durations as a timing measures
// them, a frame reading built up item by item, and the half bits or bit
// times of runs. Defined in reading.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "irtool/analyze/reading.h"

namespace analyze {

namespace readers {

// The classes of the marks and of the spaces inside frames (gaps apart).
struct Pools {
    std::vector<DurationClass> marks;
    std::vector<DurationClass> spaces;
};

Pools pool_runs(const CaptureFrames& captures);
Duration measured(const Timing& timing, double us, bool mark, int max_units = 256);
Duration nominal(bool mark, int units, double unit_us);
// A capture's unit to the microsecond: its scatter makes the fractions noise.
Timing settled(Timing t, bool clean);
void push_item(FrameReading& fr, const Timing& timing, double us, bool mark);
void push_bits(FrameReading& fr, int bits, int code);
// The frame's ending: the gap as measured, less `swallowed` (the space of
// a last bit that merged into it).
void end_frame(FrameReading& fr, const RawFrame& raw, const Timing& timing, double swallowed);
void total_up(Reading& r);
// "64 of 67 runs read as 32 bits".
std::string runs_read(const Reading& r);
std::string count_text(size_t n, const char* one, const char* many);

// The length of the shortest runs, a first guess at a half bit or bit time.
double shortest_unit(const CaptureFrames& captures);

enum Level : uint8_t { dark = 0, light = 1 };

struct HalfRuns {
    std::vector<int> halves;  // per run: half bits, 0 where it is none of 1 to `most`
};

// Where the bi-phase and serial readers start: whether the input is
// clean, and a first guess at the unit; false when there are not both
// marks and spaces to read.
bool start_levels(const CaptureFrames& captures, Reading& r, bool& clean, double& unit);
// Half bits (or bit times) per run; a run of three or four halves may lie
// half as far again from its length where `widen` (two halves' scatter).
HalfRuns count_halves(const std::vector<double>& runs, double unit, double tolerance, int most,
                      bool widen = true);

}  // namespace readers

}  // namespace analyze
