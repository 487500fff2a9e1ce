#include "platform/remote_cursor.h"

namespace sim {

void RemoteCursor::reset(const std::vector<uint64_t>* ends, uint32_t carrier_hz,
                         Femtoseconds start) {
    ends_ = ends;
    start_ = start;
    double_carrier_ = 2 * static_cast<uint64_t>(carrier_hz);
    if (double_carrier_ != 0) {
        half_whole_ = FS_PER_S / double_carrier_;
        half_rest_ = FS_PER_S % double_carrier_;
    }
    segment_ = 0;
    in_mark_ = false;
    light_ = false;
    segment_end_ = ends_->empty() ? NEVER : start_ + (*ends_)[0];
    next_edge_ = NEVER;
    next_event_ = segment_end_;
}

bool RemoteCursor::advance_to(Femtoseconds t) {
    if (t >= segment_end_) enter_segment_at(t);
    if (t >= next_edge_) follow_carrier_to(t);
    next_event_ = segment_end_ < next_edge_ ? segment_end_ : next_edge_;
    return light_;
}

void RemoteCursor::enter_segment_at(Femtoseconds t) {
    while (t >= segment_end_) {
        const Femtoseconds segment_start = segment_end_;
        ++segment_;
        if (segment_ >= ends_->size()) {
            // Dark after the last entry.
            in_mark_ = false;
            light_ = false;
            segment_end_ = NEVER;
            next_edge_ = NEVER;
            return;
        }
        segment_end_ = start_ + (*ends_)[segment_];
        // Segment 0 is the lead-in, so the marks are the odd segments.
        in_mark_ = (segment_ % 2) == 1;
        if (in_mark_) {
            start_mark(segment_start);
        } else {
            light_ = false;
            next_edge_ = NEVER;
        }
    }
}

void RemoteCursor::start_mark(Femtoseconds mark_start) {
    mark_start_ = mark_start;
    light_ = true;
    half_period_ = 0;
    if (double_carrier_ == 0) {
        next_edge_ = NEVER;  // no carrier: steady light
        return;
    }
    set_next_edge(1);
}

void RemoteCursor::set_next_edge(uint64_t j) {
    const Femtoseconds numerator = static_cast<Femtoseconds>(j) * FS_PER_S;
    const Femtoseconds offset = (numerator + double_carrier_ - 1) / double_carrier_;
    edge_offset_ = offset;
    edge_rest_ = static_cast<uint64_t>(offset * double_carrier_ - numerator);
    next_edge_ = mark_start_ + edge_offset_;
}

void RemoteCursor::follow_carrier_to(Femtoseconds t) {
    // Usually one edge has gone by since the last read: step to the next
    // one by adding a half period, carrying the remainder exactly.
    for (int steps = 0; steps < 2 && t >= next_edge_; ++steps) {
        ++half_period_;
        light_ = !light_;
        if (half_rest_ > edge_rest_) {
            edge_offset_ += half_whole_ + 1;
            edge_rest_ += double_carrier_ - half_rest_;
        } else {
            edge_offset_ += half_whole_;
            edge_rest_ -= half_rest_;
        }
        next_edge_ = mark_start_ + edge_offset_;
    }
    if (t >= next_edge_) {
        // Many edges at once (a carrier fast against the access time):
        // the half period that holds t, directly.
        const Femtoseconds elapsed = t - mark_start_;
        half_period_ = static_cast<uint64_t>(elapsed * double_carrier_ / FS_PER_S);
        light_ = (half_period_ % 2) == 0;
        set_next_edge(half_period_ + 1);
    }
}

}  // namespace sim
