// What the search for fields shares with the search for checksums
// (checksums.cpp): the signals' bits by position, and the checksums found.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "irtool/analyze/fields.h"

namespace analyze {

namespace fields_search {

// Evidence against chance, in bits, for the search's `tries` candidates:
// a relation or checksum is kept where the signals show more than this.
inline double threshold_bits(double tries) { return std::log2(std::max(2.0, tries)) + 7; }

inline uint64_t mask_of(int width) {
    return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

// Every bit position over the signals.
struct Columns {
    std::vector<std::vector<uint8_t>> column;  // [position][signal]
    std::vector<int> constant;                 // [position]: 0 or 1, -1 when it changes
};

struct ChecksumSearch {
    std::vector<Checksum> found;
    double evidence = 0;
};

// The checksums over the bits of `runs` (sums, XORs and their complements
// of bytes or nibbles) that `payloads` bear out, and how strongly.
ChecksumSearch find_checksums(const std::vector<std::vector<uint8_t>>& payloads, const Columns& c,
                              const std::vector<BitRun>& runs, const std::vector<int>& dependent,
                              const std::vector<int>& followed, bool msb);

}  // namespace fields_search

}  // namespace analyze
