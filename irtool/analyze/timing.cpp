#include "irtool/analyze/timing.h"

#include <algorithm>
#include <cmath>

namespace analyze {

namespace {

// The widest step between two sorted values of one class.
double class_step(double value) { return std::max(30.0, 0.045 * value); }

}  // namespace

std::vector<DurationClass> cluster_durations(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<DurationClass> classes;
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == 0 || values[i] - values[i - 1] > class_step(values[i - 1])) {
            if (!classes.empty()) classes.back().center = sum / double(classes.back().count);
            classes.push_back({values[i], values[i], values[i], 0});
            sum = 0;
        }
        DurationClass& c = classes.back();
        c.high = values[i];
        ++c.count;
        sum += values[i];
    }
    if (!classes.empty()) classes.back().center = sum / double(classes.back().count);
    return classes;
}

size_t class_of(const std::vector<DurationClass>& classes, double value) {
    size_t best = 0;
    double best_distance = INFINITY;
    for (size_t i = 0; i < classes.size(); ++i) {
        const DurationClass& c = classes[i];
        if (value >= c.low - class_step(c.low) && value <= c.high + class_step(c.high)) return i;
        double distance = std::fabs(std::log(value / c.center));
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

double Timing::tolerance(double nominal_us) const {
    double tolerance = std::max(1.5, 4 * noise_us);
    if (noisy()) tolerance += 0.06 * nominal_us;
    return tolerance;
}

int Timing::units_of(double us, bool mark, int max_units) const {
    if (unit_us <= 0) return 0;
    double value = corrected(us, mark);
    int units = nearest_units(value, unit_us);
    if (units > max_units) return 0;
    return std::fabs(value - units * unit_us) <= tolerance(units * unit_us) ? units : 0;
}

int nearest_units(double value, double unit_us) {
    return std::max(1, int(std::lround(value / unit_us)));
}

Timing fit_timing(const std::vector<Observation>& observations) {
    // Normal equations of d = k * unit + e * skew, e = +1 for a mark, -1 for a space.
    double kk = 0, ke = 0, ee = 0, kd = 0, ed = 0;
    for (const Observation& o : observations) {
        double e = o.mark ? 1 : -1;
        kk += double(o.units) * o.units;
        ke += o.units * e;
        ee += 1;
        kd += o.units * o.us;
        ed += e * o.us;
    }
    Timing t;
    if (kk == 0) return t;
    double det = kk * ee - ke * ke;
    if (std::fabs(det) > 1e-9 * kk * ee) {
        t.unit_us = (kd * ee - ke * ed) / det;
        t.skew_us = (kk * ed - ke * kd) / det;
    }
    if (std::fabs(t.skew_us) < 1 || t.unit_us <= 0) {
        t.unit_us = kd / kk;
        t.skew_us = 0;
    }
    double squares = 0;
    for (const Observation& o : observations) {
        double left = t.corrected(o.us, o.mark) - o.units * t.unit_us;
        squares += left * left;
    }
    t.noise_us = observations.empty() ? 0 : std::sqrt(squares / double(observations.size()));
    return t;
}

}  // namespace analyze
