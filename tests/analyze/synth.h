// Signals built in the tests from protocols' published definitions, for the
// analysis to find again: durations in units or microseconds, fields sent
// through a bit coding as the IRP notation sends them, extents and gaps.
// Written apart from the analysis' own renderer, so that a round trip
// checks the one against the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/analyze/analyze.h"

namespace synth {

// A bit coding in units, signed (marks positive): {{1, -1}, {1, -3}} is
// NEC's. Two entries code a bit each; four code two bits.
using Coding = std::vector<std::vector<double>>;

class Builder {
public:
    Builder(double unit_us, Coding coding, bool msb = false);

    // Durations in units, signed.
    Builder& units(std::initializer_list<double> durations);
    // Durations in microseconds, signed.
    Builder& us(std::initializer_list<double> durations);
    // `width` bits of `value` through the coding (or through `coding`).
    Builder& field(uint64_t value, int width);
    Builder& field(uint64_t value, int width, const Coding& coding);
    // A space that makes the frame `us` long from its start (IRP "^").
    Builder& extent(double us);
    // The next frame starts here.
    Builder& frame();

    // The signal, each run rounded to a microsecond.
    analyze::Capture capture(uint32_t carrier_hz, const std::string& name = "") const;

private:
    void push(double signed_us);

    double unit_;
    Coding coding_;
    bool msb_;
    std::vector<double> runs_;  // signed, joined
    double frame_start_ = 0;    // where the current frame starts, microseconds
};

// Pieces of structures built by hand: `n` units (a space where negative),
// an element of that duration, and an element of `count` bits coded by
// the structure's bit coding number `code`.
analyze::Duration units(int n, double unit_us);
analyze::Element item(int n, double unit_us);
analyze::Element bits(int count, int code = 0);

// NEC1 as a structure, by hand: {38.4k,564}<1,-1|1,-3>(16,-8,A:32,1,^108m,
// (16,-4,1,^108m)*).
analyze::Structure nec_structure();

// Scatter as a receiver adds it: marks `skew` microseconds longer and
// spaces as much shorter, each run moved by up to `jitter` either way
// (a fixed sequence, so the test is the same every time).
analyze::Capture scatter(analyze::Capture capture, double skew, double jitter, uint32_t seed = 1);

// The difference of two duration lists as the tests print it: empty when
// each run matches within `tolerance` microseconds, else the first
// mismatch with a few runs around it.
std::string compare_runs(const std::vector<uint32_t>& expected, const std::vector<double>& actual,
                         double tolerance);

}  // namespace synth
