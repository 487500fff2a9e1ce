// Reading a signal as one protocol: from a mark of the signal, the runs that
// the protocol's intro, repeats and ending explain, and the parameters that
// its bitfields give.
//
// A run matches its nominal duration within the protocol's tolerance: the
// larger of `absolute_us` and `relative` times the nominal. Durations that
// the protocol sends one after the other with one sign (the halves of two
// bi-phase bits) are one run of the signal and are compared as one.
//
// A reading explains its runs whole:
//   - every run within tolerance, every bitfield's bits consistent with the
//     others' (a complement, a repeated field), every definition the stream
//     sends (a checksum) equal to what the parameters give, every parameter
//     within its range;
//   - before it the signal begins, or a gap of at least the lead-in (the
//     protocol's shortest lead-out within tolerance, or the minimum lead-out
//     where that is shorter); where the protocol begins with a gap (the dark
//     half of a bi-phase start bit) that gap lies in the one before;
//   - the gap that ends each copy (its lead-out) may run longer, as the gap
//     between presses does; after the last copy the signal ends, or a gap
//     follows of at least the lead-out within tolerance or the minimum
//     lead-out, whichever is shorter.
// A protocol whose repeat part is a whole frame (`(...)*`) reads as many
// copies as follow, each with the same bits; one whose intro differs reads
// its intro, then its repeats; an ending is read where it follows.
//
// The reader (reader.h) is in three files: structure.cpp reads runs
// against a program, meaning.cpp turns symbols into parameters,
// reading.cpp reads the parts of a reading; decodable.cpp works out what a
// Decodable needs from its plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/environment.h"
#include "irtool/irp/program.h"

namespace irp {

// The engine's default tolerance, and what a protocol may change: 25 % of
// the nominal duration or 100 us, whichever is wider (the rule quivox-ir
// has always held a run to); a lead-out of 20 ms or more ends a frame.
struct Tolerance {
    double relative = 0.25;
    double absolute_us = 100;
    double minimum_leadout_us = 20000;
    double frequency_hz = 2000;  // how far the carrier may be off; < 0: not checked
    // Only a signal that gives its carrier is read as the protocol: one
    // whose frames are another's but for their carrier (Pioneer-Mix's are
    // two NEC frames).
    bool carrier_required = false;
};

enum class PartKind : uint8_t { intro, repeat, ending };

// Runs of a reading by index into the signal's durations: first and last mark.
struct PartSpan {
    PartKind kind = PartKind::intro;
    size_t first_run = 0;
    size_t last_run = 0;
};

struct Reading {
    // The parameters in the order of the protocol's parameters: those
    // the signal gives, and the defaults of those it does not.
    std::vector<NamedValue> parameters;
    size_t first_run = 0;  // the first mark explained
    size_t last_run = 0;   // the last mark explained
    std::vector<PartSpan> parts;
    int repeats = 0;
    // The largest relative deviation of a compared run from its nominal
    // duration, for telling close readings apart.
    double deviation = 0;
};

// The shortest reading a protocol may give, where every program of it has
// as many runs whatever its bits: its intro, and one repeat where the
// protocol takes no reading without one. Its runs to its last mark (0: not
// known), and the least gap that must follow it unless the signal ends
// there (its last program's stated lead-out within tolerance, or the
// minimum lead-out where that is less; 0 where it states none).
struct LeastReading {
    size_t runs = 0;
    double leadout_low = 0;

    // Whether `durations` from mark `start` hold it.
    bool fits(const std::vector<uint32_t>& durations, size_t start) const {
        if (runs == 0) return true;
        const size_t last = start + runs - 1;
        if (last >= durations.size()) return false;
        return last + 2 >= durations.size() || durations[last + 1] >= leadout_low;
    }
};

LeastReading least_reading(const Plan& plan, const Tolerance& tolerance, bool with_repeat);

// A protocol ready to be read: its plan, tolerance and how its parts are
// shared with other protocols.
struct Decodable {
    const Plan* plan = nullptr;
    Tolerance tolerance;
    bool reject_repeatless = false;
    // The gap that must come before a reading that does not begin the
    // signal, microseconds.
    double lead_in_us = 0;
    // Signals too short for it, or with no lead-out after it, are passed
    // over before anything is read.
    LeastReading least;
    // The most marks the protocol's first frame may send (capped at 3; 0:
    // not worked out, nothing refused for its marks): a
    // reading of one or two marks is taken only from a protocol whose frames
    // are that short (Canon's), never from one whose frames only seldom
    // are (iMON's all but all ones).
    int most_first_marks = 0;
    // Per program (prefix, copies[0..2], suffix): a number shared by every
    // protocol whose program and tolerance are the same, so that the runs are
    // read once for all of them; -1: read on its own.
    int shared[5] = {-1, -1, -1, -1, -1};
    // Per program, the number of the same program with any symbols where it
    // sends fixed ones (Roku's frame is NEC's with two fixed bits), so that a
    // read of that can stand for this one's; its own number where it sends
    // none, -1 where it is read on its own.
    int loose[5] = {-1, -1, -1, -1, -1};
};

// Reads of shared programs at one start, kept while protocols are tried at
// that start, and the buffers reading reuses from one protocol to the next.
class DecodeCache {
public:
    struct Store;
    DecodeCache();
    ~DecodeCache();
    DecodeCache(const DecodeCache&) = delete;
    DecodeCache& operator=(const DecodeCache&) = delete;
    void clear();
    Store& store() { return *store_; }
    // The protocols to try at the start, for the caller to fill.
    std::vector<size_t> candidates;

private:
    Store* store_;
};

// The reading of `protocol` from the mark `start` of `durations`
// (microseconds, mark first); false when the protocol does not explain the
// runs from there. `cache` (may be null) shares work between protocols tried
// at the same start: clear it when the start or the signal changes.
bool decode_at(const Decodable& protocol, const std::vector<uint32_t>& durations, size_t start,
               DecodeCache* cache, Reading& out);

// The gap before a reading that protocol needs (see Decodable::lead_in_us),
// worked out from its plan and tolerance.
double lead_in_of(const Plan& plan, const Tolerance& tolerance);

// How many marks the first frame of `plan` may send at most, counted up
// to 3.
int most_first_marks(const Plan& plan);

// The least nominal gap that ends `program`, where it ends with a gap or an
// extent the stream states and every duration is fixed.
bool shortest_final_gap(const Plan& plan, const Program& program, double& gap);

}  // namespace irp
