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

// Where every duration of the first copy is fixed and each of its symbols
// lasts as long whichever it is (one-sided <1|-1>, bi-phase <1,-1|-1,1>):
// the most time its runs before its lead-out may take within tolerance,
// and the least lead-out, as a fixed frame's. `high_us` 0: not known.
struct FixedTime {
    double high_us = 0;
    double leadout_low = 0;
};

FixedTime fixed_time(const Plan& plan, const Tolerance& tolerance);

// Where a reading's first program sends nothing but a bitspec of one
// duration an entry (<1|-1>) and durations of whole such units: the unit,
// else 0.
double quantum(const Plan& plan);

class Prefilter {
public:
    // What the prefilter knows of one protocol: the runs its first mark and
    // first space may have (within tolerance), its carrier, the gap it needs
    // before it, its first copy where that is fixed, its unit where it is
    // one-sided, and its tolerance.
    struct Window {
        double mark_low, mark_high, space_low, space_high;  // mark_high infinite: any
        double carrier_hz, carrier_tolerance;               // tolerance < 0: any carrier
        double lead_in_us;
        FixedFrame frame;
        double quantum_us;  // > 0: every run of its first copy is a whole number of these
        double relative, absolute_us;
        LeastReading least;
        bool carrier_required;  // no signal without a carrier is read
        FixedTime time;
    };
    static Window window_of(const Decodable& protocol, const FirstRuns& first,
                            const FixedFrame& frame);

    // Adds protocol `index` of `protocol`'s first runs, carrier and tolerance.
    void add(size_t index, const Decodable& protocol, const FirstRuns& first,
             const FixedFrame& frame);
    void add(size_t index, const Window& window);
    // Room for protocols 0 to `protocols` - 1 at once.
    void reserve(size_t protocols);
    // The windows of protocols 0 to `count` - 1 as they stand (prepared by
    // the build), those whose `added` is not 0 taken: not copied, and
    // needed as long as the prefilter is.
    void use(const Window* windows, const uint8_t* added, size_t count);
    // The window of protocol `index`, null where it was not added.
    const Window* window(size_t index) const;
    // The protocols that may read `durations` from mark `start` of a signal
    // with `carrier_hz` (0: not known), in the order they were added.
    void candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                    std::vector<size_t>& out) const;
    // Whether candidate `index` is worth reading: the signal holds its
    // shortest reading (Decodable::least). Asked before a protocol is
    // compiled, so that one whose frame lies in the bucket but cannot fit
    // (NEC1's frame without its ditto) costs nothing.
    bool holds_least(size_t index, const std::vector<uint32_t>& durations, size_t start) const {
        return at(index).least.fits(durations, start);
    }

private:
    const Window& at(size_t index) const {
        return borrowed_windows_ != nullptr ? borrowed_windows_[index] : windows_[index];
    }
    void place(size_t index, const Window& window);

    // The windows by index, its own or those it uses.
    std::vector<Window> windows_;
    std::vector<uint8_t> added_;
    const Window* borrowed_windows_ = nullptr;
    const uint8_t* borrowed_added_ = nullptr;
    size_t count_ = 0;
    // Per bucket of first marks, a row of bits by protocol index: those
    // whose first mark may fall in it; a last row of those tried everywhere.
    std::vector<uint64_t> members_;
    size_t words_ = 0;  // a row's
};

}  // namespace irp
