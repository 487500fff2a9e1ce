// The simulated PC's virtual time: femtoseconds, counted exactly.
#pragma once

#include <cstdint>

namespace sim {

// Virtual time and durations in femtoseconds, 128 bits that never wrap. The
// access time, the lead-in and the remote's durations are whole numbers of
// them; the carrier's edges are placed by exact integer arithmetic.
__extension__ typedef unsigned __int128 Femtoseconds;
constexpr Femtoseconds NEVER = ~static_cast<Femtoseconds>(0);
constexpr uint64_t FS_PER_NS = 1000000;
constexpr uint64_t FS_PER_US = 1000000000;
constexpr uint64_t FS_PER_S = 1000000000000000;

inline double to_ns(Femtoseconds t) {
    return static_cast<double>(t) / static_cast<double>(FS_PER_NS);
}

}  // namespace sim
