// How the captures of one template's reading group: each capture's frames
// as sent (the distinct ones, the repeat last), the captures whose frames
// are alike, and which template explains the signals best. Inside the
// analysis only.
#pragma once

#include <cstddef>
#include <vector>

#include "irtool/analyze/reading.h"

namespace analyze {

// One capture's frames as sent: the distinct frames in order (a repeat
// last) and every captured instance of each.
struct Shape {
    size_t capture = 0;
    std::vector<std::vector<size_t>> instances;  // per distinct frame: frame indices
    Repeat repeat = Repeat::none;
    size_t dropped = 0;  // repeats misread or cut short, left out
};

struct Grouping {
    std::vector<Shape> shapes;                // per capture
    std::vector<std::vector<size_t>> groups;  // capture indices, largest first
};

Grouping group_captures(const Reading& r);

// The first instance of distinct frame `f` of the capture of `s`.
const Frame& frame_of(const Reading& r, const Shape& s, size_t f);

// Of the runs of the largest group of alike signals, the share inside runs
// of bits; each distinct frame once (a ditto repeated thirty times while
// the button was held weighs as much as one).
double group_coverage(const Reading& r, const Grouping& g);

// The template that explains most of the runs of the largest group of
// alike signals; where two explain as much, the one with fewer durations
// outside its coding, then the simpler; serial levels, which explain any
// signal of whole bit times, only where the others leave much unexplained
// or read only a few of the signals alike. SIZE_MAX when all failed.
size_t choose_reading(const std::vector<Reading>& readings, const std::vector<Grouping>& groupings);

}  // namespace analyze
