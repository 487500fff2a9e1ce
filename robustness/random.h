// The seeded generator of the robustness scoreboard: SplitMix64, whose
// sequence is the same on every platform and standard library (the
// distributions of <random> are not), so a seed repeats a run exactly.
#pragma once

#include <cstdint>
#include <string>

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next();
    // 0 to n - 1; 0 when n is 0.
    uint64_t below(uint64_t n);
    // lo to hi, both included.
    int64_t between(int64_t lo, int64_t hi);
    // At least lo, less than hi.
    double uniform(double lo, double hi);

private:
    uint64_t state_;
};

// A seed of its own for each case of a run, from the run's seed and the
// case's names and number, so that one case draws the same whatever else the
// run holds (a run of one protocol repeats that protocol's row of a full run).
uint64_t case_seed(uint64_t seed, const std::string& row, const std::string& column,
                   uint64_t number);
