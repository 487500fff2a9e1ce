// Which protocols may read a signal from a mark, worked out before any is
// tried: each protocol's first mark and first space (the nominal durations
// its intro may begin with, within its tolerance), its carrier and the gap
// it needs before it. Protocols are kept in buckets by the durations their
// first mark may have, so that finding the few that fit a frame costs what
// the bucket holds, not one look at every protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "irtool/irp/decoder.h"
#include "irtool/irp/program.h"

namespace irp {

// The nominal durations (microseconds) a reading of the protocol may begin
// with; `known` false when they depend on what the protocol assigns as it
// goes, or its structure is too wide to walk: it is tried everywhere then.
struct FirstRuns {
    bool known = false;
    double mark_least = 0, mark_most = 0;
    double space_least = 0, space_most = 0;  // space_most infinite: a lead-out
};

FirstRuns first_runs(const Plan& plan);

class Prefilter {
public:
    // Adds protocol `index` of `protocol`'s first runs, carrier and tolerance.
    void add(size_t index, const Decodable& protocol, const FirstRuns& first);
    // The protocols that may read `durations` from mark `start` of a signal
    // with `carrier_hz` (0: not known), in the order they were added.
    void candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                    std::vector<size_t>& out) const;

private:
    struct Window {
        double mark_low, mark_high, space_low, space_high;
        double carrier_hz, carrier_tolerance;  // tolerance < 0: any carrier
        double lead_in_us;
    };
    std::vector<Window> windows_;  // by index
    std::vector<std::vector<uint32_t>> buckets_;
    std::vector<uint32_t> everywhere_;
};

}  // namespace irp
