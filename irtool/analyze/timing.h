// Durations grouped into classes of like lengths, and the timing the
// analysis reads them with: the unit they are whole numbers of, how much
// longer the receiver made the marks (and shorter the spaces), and how much
// they scatter. Microseconds throughout.
#pragma once

#include <cstddef>
#include <vector>

namespace analyze {

struct DurationClass {
    double center = 0;  // the mean of its members
    double low = 0;     // its shortest member
    double high = 0;    // its longest member
    size_t count = 0;
};

// Groups `values` into classes, shortest first: sorted, a new class starts
// where a value lies more than 4.5 % and 30 microseconds above the one
// before it, so a receiver's scatter stays in one class while distinct
// lengths a seventh of a unit apart do not.
std::vector<DurationClass> cluster_durations(std::vector<double> values);

// The class `value` falls in: the one whose members' range, widened by the
// gap `cluster_durations` allows, holds it; the nearest otherwise.
size_t class_of(const std::vector<DurationClass>& classes, double value);

// One measured run and the whole number of units it is taken to be.
struct Observation {
    double us = 0;
    bool mark = true;
    int units = 1;
};

struct Timing {
    double unit_us = 0;
    double skew_us = 0;   // marks measured this much long, spaces this much short
    double noise_us = 0;  // the root mean square of what is left

    // A run as sent: `us` without the receiver's skew.
    double corrected(double us, bool mark) const { return mark ? us - skew_us : us + skew_us; }
    // How far a run may lie from a nominal length and still be taken as it:
    // a microsecond and a half on clean input (a renderer's rounding), more
    // with the scatter of a real capture.
    double tolerance(double nominal_us) const;
    // The whole number of units `us` is (after the skew), up to
    // `max_units`; 0 when it is none within the tolerance.
    int units_of(double us, bool mark, int max_units) const;
    // Whether the input is a capture's (scattered) rather than a renderer's.
    bool noisy() const { return noise_us > 3; }
};

// The unit and skew that fit `observations` best (least squares of
// run = units * unit + skew for marks, - skew for spaces), and the scatter
// left. A skew under a microsecond is taken as none.
Timing fit_timing(const std::vector<Observation>& observations);

// The units, rounded, `value` is of `unit_us`, at least 1.
int nearest_units(double value, double unit_us);

}  // namespace analyze
