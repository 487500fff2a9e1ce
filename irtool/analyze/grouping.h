// Signals grouped by their shape as a template reads them (the distinct
// frames in order, a repeat last), and the choice of the template that
// explains most of the largest group. Defined in grouping.cpp.
#pragma once

#include <cstddef>
#include <vector>

#include "irtool/analyze/reading.h"

namespace analyze {

namespace grouping {

bool alike(const Duration& a, const Duration& b, const Timing& t);
bool alike(const Frame& a, const Frame& b, const Timing& t);

// One capture's frames as sent: the distinct frames in order (a repeat
// last) and every captured instance of each.
struct Shape {
    size_t capture = 0;
    std::vector<std::vector<size_t>> instances;  // per distinct frame: frame indices
    Repeat repeat = Repeat::none;
    size_t dropped = 0;  // repeats misread or cut short, left out
};

const Frame& frame_of(const Reading& r, const Shape& s, size_t f);

struct Grouping {
    std::vector<Shape> shapes;                // per capture
    std::vector<std::vector<size_t>> groups;  // capture indices, largest first
};

Grouping group_captures(const Reading& r);
// The share of the runs of the largest group that the reading explains.
double group_coverage(const Reading& r, const Grouping& g);
// Whether the template read nothing.
bool failed(const Reading& r);
// The template that explains most of the runs of the largest group of
// alike signals (see grouping.cpp); SIZE_MAX when all failed.
size_t choose_reading(const std::vector<Reading>& readings, const std::vector<Grouping>& groupings);

}  // namespace grouping

}  // namespace analyze
