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

// Where the first copy of a reading has as many runs whatever its bits
// (every bitspec it uses sends a flash and a gap a symbol): that many, and
// the least gap that must follow it (the lead-out it states within
// tolerance, or the minimum lead-out where that is less; 0 where it states
// none). `known` false otherwise.
struct FixedFrame {
    bool known = false;
    size_t runs = 0;  // to its last mark
    double leadout_low = 0;
    // Runs that fixed bitfields (0:1, S=135 sent as S:8) send, by their
    // index from the first mark: the durations they must have.
    struct Check {
        uint32_t run;
        double low, high;
    };
    static constexpr size_t MAX_CHECKS = 8;
    Check checks[MAX_CHECKS];
    size_t check_count = 0;
};

FixedFrame fixed_frame(const Plan& plan, const Tolerance& tolerance);

// Where a reading's first program sends nothing but a bitspec of one
// duration an entry (<1|-1>) and durations of whole such units: the unit,
// else 0.
double quantum(const Plan& plan);

class Prefilter {
public:
    // Adds protocol `index` of `protocol`'s first runs, carrier and tolerance.
    void add(size_t index, const Decodable& protocol, const FirstRuns& first,
             const FixedFrame& frame);
    // The protocols that may read `durations` from mark `start` of a signal
    // with `carrier_hz` (0: not known), in the order they were added.
    void candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                    std::vector<size_t>& out) const;

private:
    struct Window {
        double mark_low, mark_high, space_low, space_high;
        double carrier_hz, carrier_tolerance;  // tolerance < 0: any carrier
        double lead_in_us;
        FixedFrame frame;
        double quantum_us;  // > 0: every run of its first copy is a whole number of these
        double relative, absolute_us;
        bool carrier_required = false;  // no signal without a carrier is read
    };
    std::vector<Window> windows_;  // by index
    std::vector<std::vector<uint32_t>> buckets_;
    std::vector<uint32_t> everywhere_;
};

}  // namespace irp
