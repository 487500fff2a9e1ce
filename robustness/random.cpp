/*
 * Draws the scoreboard's random numbers by stepping one 64-bit state, so the order of calls
 * decides what each later draw gives.
 */
#include "robustness/random.h"

uint64_t Random::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t Random::below(uint64_t n) {
    // The high half of a 128-bit product: no division, a bias of n / 2^64.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
}

int64_t Random::between(int64_t lo, int64_t hi) {
    // Returns without stepping the state, so a range of one value leaves the later draws as they
    // were.
    if (hi <= lo) return lo;
    return lo + static_cast<int64_t>(below(static_cast<uint64_t>(hi - lo) + 1));
}

double Random::uniform(double lo, double hi) {
    // 53 random bits: every double of [0, 1) that the step 2^-53 reaches.
    const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
}

namespace {

uint64_t fnv1a(const std::string& text, uint64_t hash) {
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

}  // namespace

uint64_t case_seed(uint64_t seed, const std::string& row, const std::string& column,
                   uint64_t number) {
    uint64_t hash = fnv1a(row, 0xCBF29CE484222325ull);
    // The bar keeps "ab" with "c" apart from "a" with "bc".
    hash = fnv1a("|" + column, hash);
    Random mix(seed ^ hash);
    // Without the mixing before it, seed 2 with number 3 would match seed 3 with number 2.
    Random again(mix.next() ^ number);
    return again.next();
}
