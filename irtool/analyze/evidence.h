// What the search for fields and checksums shares: the payloads' bits by
// position, the evidence a relation needs, and the checksum search itself
// (checksums.cpp). Inside the analysis only.
#pragma once

#include <cstdint>
#include <vector>

#include "irtool/analyze/fields.h"

namespace analyze {

// Every bit position over the signals.
struct Columns {
    std::vector<std::vector<uint8_t>> column;  // [position][signal]
    std::vector<int> constant;                 // [position]: 0 or 1, -1 when it changes
};

Columns columns_of(const std::vector<std::vector<uint8_t>>& payloads);

// How many different values the bits at `positions` take over the signals.
size_t distinct_values(const Columns& c, const std::vector<int>& positions);

// Evidence against chance, in bits, for the search's `tries` candidates:
// a relation is kept where the signals show more than this.
double threshold_bits(double tries);

inline uint64_t mask_of(int width) {
    return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

struct ChecksumSearch {
    std::vector<Checksum> found;  // each uses none found after it
    double evidence = 0;          // in bits, over all found
};

// The checksums of `payloads`: bytes or nibbles that are a sum, a negated
// sum or an XOR of others with a constant, in bit order `msb`; bits that
// `dependent` marks (copies, complements) are no targets, and `followed`
// gives, per bit, the position it follows (-1: none).
ChecksumSearch find_checksums(const std::vector<std::vector<uint8_t>>& payloads, const Columns& c,
                              const std::vector<BitRun>& runs, const std::vector<int>& dependent,
                              const std::vector<int>& followed, bool msb);

}  // namespace analyze
