// A capture cut into frames at its long spaces. Microseconds throughout.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace analyze {

struct RawFrame {
    std::vector<double> runs;  // mark first, ending on a mark; without the space after it
    double gap_us = 0;         // the space after the frame; 0 when the capture ends on its mark
    size_t first_run = 0;      // where the frame starts in the capture's durations
};

// The durations as a frame reader takes them: runs of 0 dropped (their
// neighbours, of one kind, joined) and a leading space dropped, so that a
// mark comes first and the kinds alternate.
std::vector<double> clean_durations(const std::vector<uint32_t>& durations_us);

// Where frames part, for all the captures of one analysis together.
struct FrameSplit {
    // The least space between frames: 6 times the median run and at least
    // 4 milliseconds, longer than the lead-in spaces of the known protocols
    // (NEC's 4.5 ms after its 560 microsecond bits, Samsung36's 5 ms) and
    // shorter than their frame gaps.
    double threshold = 4000;
    // A mark this long is a lead-in's (4 times the median mark): the space
    // after it, under 4 times its length, is the lead-in's too (the 3 ms
    // and 9 ms of an air conditioner's section header), not a frame gap.
    double lead_mark = INFINITY;
};

FrameSplit frame_split(const std::vector<std::vector<double>>& captures);

// `runs` (clean, mark first) cut at every frame gap.
std::vector<RawFrame> split_frames(const std::vector<double>& runs, const FrameSplit& split);

}  // namespace analyze
