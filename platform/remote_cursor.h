// The simulated PC's receiver when a remote is pressed: where its signal
// stands at the time of each status read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/virtual_time.h"

namespace sim {

// Where a simulated remote's signal stands at the time of a status read.
// Virtual time only moves forward, so the cursor only walks forward through
// the segments (the lead-in, then marks and spaces) and through the half
// periods of the carrier within a mark.
class RemoteCursor {
public:
    // `ends` holds each segment's end, in femtoseconds after the capture
    // start: the dark lead-in first, then mark, space, mark, ... .
    void reset(const std::vector<uint64_t>* ends, uint32_t carrier_hz, Femtoseconds start);

    // The fast path of every status read: one comparison against the next
    // segment end or carrier edge, whichever comes first. The walk to it
    // stays out of line, as a tail call, so that the fast path needs no
    // stack frame.
    bool light_at(Femtoseconds t) {
        if (__builtin_expect(t >= next_event_, 0)) return advance_to(t);
        return light_;
    }

private:
    // Out of line, as a tail call of light_at.
    __attribute__((noinline)) bool advance_to(Femtoseconds t);
    void enter_segment_at(Femtoseconds t);
    // A mark starts with a light half period.
    void start_mark(Femtoseconds mark_start);
    // Edge j of a mark, where half period j begins, lies at
    // ceil(j * 1e15 / (2 * carrier)) femtoseconds after the mark's start: the
    // first whole femtosecond at or past it. Kept as that offset and the
    // remainder offset * 2 * carrier - j * 1e15, in [0, 2 * carrier).
    void set_next_edge(uint64_t j);
    void follow_carrier_to(Femtoseconds t);

    const std::vector<uint64_t>* ends_ = nullptr;
    Femtoseconds start_ = 0;       // the capture start
    uint64_t double_carrier_ = 0;  // half periods per second
    uint64_t half_whole_ = 0;      // 1e15 / (2 * carrier), whole femtoseconds
    uint64_t half_rest_ = 0;       // and the remainder of that division
    size_t segment_ = 0;
    Femtoseconds segment_end_ = NEVER;
    bool in_mark_ = false;
    bool light_ = false;
    Femtoseconds mark_start_ = 0;
    uint64_t half_period_ = 0;  // the half period of the mark in force
    Femtoseconds edge_offset_ = 0;
    uint64_t edge_rest_ = 0;
    Femtoseconds next_edge_ = NEVER;
    Femtoseconds next_event_ = NEVER;  // the earlier of segment_end_ and next_edge_
};

}  // namespace sim
