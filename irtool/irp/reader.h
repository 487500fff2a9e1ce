// The decoder's inside, shared by the files that make it up: where reading
// stands in the signal and in the programs, what reads at one start share,
// and the reader of one protocol from one start. structure.cpp reads runs
// against a program's durations, meaning.cpp turns the symbols read into
// parameters, reading.cpp reads a protocol's parts (intro, repeats,
// ending) and what a reading gives.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "irtool/irp/decoder.h"
#include "irtool/irp/environment.h"
#include "irtool/irp/program.h"

namespace irp {

namespace decoding {

constexpr int MAX_FRAMES = 4;  // a program and bitspec entries within entries
constexpr int MAX_MARKS = 8;   // streams within streams
// A held button sends a few hundred copies at most in a capture; the bound
// keeps a reading of a pathological signal finite.
constexpr int MAX_REPEATS = 100000;
// Choice points in one program: beyond this a signal is taken for none of
// the protocol's. The best-fitting entry is tried first, so that a real
// signal needs few; a bitspec of one-sided entries (<1|-1>) against runs
// many units long would otherwise try every way to count them.
constexpr int MAX_BRANCHES = 256;

// Plain data, set where made: a bitspec's entries are tried on copies, as
// many as it has entries for each symbol.
struct Pending {
    double us;
    int8_t sign;  // +1 flash, -1 gap, 0 none
    bool open;    // a copy's lead-out: the run may be longer
    bool stated;  // a gap the stream states (not only a bit's): a lead-out by design
};

constexpr Pending NOTHING_PENDING{0, 0, false, false};

// Where reading stands in the signal: the next run to compare, what has
// been sent but not compared yet, the time sent so far.
struct Cursor {
    size_t pos;
    Pending pending;
    bool lead_in;  // nothing compared yet: a gap now lies before the reading
    double elapsed;
    double deviation;
};

inline Cursor cursor_at(size_t pos) { return Cursor{pos, NOTHING_PENDING, true, 0, 0}; }

struct Frame {
    const Program* program = nullptr;
    int pc = 0;
    int sym = -1;  // the symbol being sent by the bits instruction at pc; -1: none
    int nsym = 0;
};

// Where reading stands in the programs too.
struct State {
    Cursor c = cursor_at(0);
    int nmarks = 1;
    double marks[MAX_MARKS] = {0};
    int depth = 0;
    Frame frames[MAX_FRAMES];
    size_t tape = 0;  // symbols recorded
};

// A program read: where it ends, and its symbols (in the cache's pool or
// the reader's tape).
struct Outcome {
    Cursor end = cursor_at(0);
    const uint8_t* symbols = nullptr;
    size_t count = 0;
    bool unique = false;  // no entry had a rival: the runs fit no other way
};

// Bits that an expression must give once its names are known. The values
// that assigned names (not parameters) have when the bits are read are kept
// with it: a later assignment (T=0 after a frame) must not change them.
struct Constraint {
    int node;
    uint64_t mask;
    uint64_t bits;
    std::vector<std::pair<int, int64_t>> frozen;
};

// A constraint's names: its frozen ones first, then the environment's.
class Frozen : public Values {
public:
    Frozen(const std::vector<std::pair<int, int64_t>>& frozen, Environment& env)
        : frozen_(frozen), env_(env) {}
    bool value_of(int name, int64_t& value) override {
        for (const auto& f : frozen_) {
            if (f.first == name) {
                value = f.second;
                return true;
            }
        }
        return env_.value_of(name, value);
    }

private:
    const std::vector<std::pair<int, int64_t>>& frozen_;
    Environment& env_;
};

struct Checkpoint {
    Cursor at;
    size_t parts;
    int repeats;
};

inline bool same(const Cursor& a, const Cursor& b) {
    return a.pos == b.pos && a.pending.us == b.pending.us && a.pending.sign == b.pending.sign &&
           a.pending.open == b.pending.open && a.pending.stated == b.pending.stated &&
           a.lead_in == b.lead_in;
}

}  // namespace decoding

// What reads at one start share, and the buffers they reuse.
struct DecodeCache::Store {
    struct Entry {
        int key;
        decoding::Cursor from;
        bool ok;
        decoding::Cursor end;
        size_t symbols_at, count;
        bool unique;
        bool unrivalled;  // no symbol had two entries that fit: its read is the only one
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> pool;  // the entries' symbols
    std::vector<uint8_t> tape;
    std::vector<decoding::Checkpoint> checkpoints;
    std::vector<PartSpan> parts;
};

namespace decoding {

class Reader {
public:
    Reader(const Decodable& protocol, const std::vector<uint32_t>& durations, size_t start,
           DecodeCache::Store& store, bool share)
        : p_(protocol),
          plan_(*protocol.plan),
          tol_(protocol.tolerance),
          d_(durations),
          start_(start),
          store_(store),
          share_(share),
          env_(plan_.irp),
          structure_env_(plan_.irp) {
        const double unit = unit_cap_of(plan_);
        if (unit > 0) unit_cap_ = unit / 2 + tol_.absolute_us;
    }

    bool read(Reading& out);

private:
    const Decodable& p_;
    const Plan& plan_;
    const Tolerance& tol_;
    const std::vector<uint32_t>& d_;
    size_t start_;
    DecodeCache::Store& store_;
    bool share_;
    Environment env_;            // what the signal gives
    Environment structure_env_;  // the names durations need, as the programs assign them
    std::vector<Constraint> deferred_;
    int branches_ = 0;
    // Whether some symbol of the read had two entries that fit.
    bool rivalled_ = false;
    // The largest deviation of the runs compared while one entry is tried.
    double step_deviation_ = 0;
    // Where a pulse distance bitspec's entries fit, worked out for the last
    // bitspec read so.
    struct PairWindow {
        double mark_low, mark_high, gap_low, gap_high;
        double mark, gap;
    };
    static constexpr size_t MAX_PAIRS = 16;
    PairWindow windows_[MAX_PAIRS];
    int windows_of_ = -1;
    bool windows_overlap_ = false;
    // Where a read of the structure ends: taken as it is, or only when its
    // bits mean something (the second try after the first reading's bits
    // failed the protocol's checks).
    const Program* meaning_of_ = nullptr;

    double tolerance(double nominal) const {
        return std::max(tol_.absolute_us, tol_.relative * nominal);
    }
    // A protocol whose bits are single units of light or dark (<1|-1>)
    // counts each run in units: a run reads as k of them only within half a
    // unit of k, give or take the absolute tolerance (a receiver's or a
    // grid's error, which does not grow with the count), or a tenth of the
    // run (a remote's clock); never the 25 % of a long run that lets a random
    // run fit a count two or more units off.
    double unit_cap_ = 0;  // 0: no such bitspec
    static constexpr double CLOCK_DRIFT = 0.1;
    static double unit_cap_of(const Plan& plan) {
        double shortest = 0;
        for (const CompiledBitspec& b : plan.bitspecs) {
            if (!b.one_sided) continue;
            for (const std::vector<double>& entry : b.durations) {
                const double unit = std::fabs(entry[0]);
                if (shortest == 0 || unit < shortest) shortest = unit;
            }
        }
        return shortest;
    }
    double run_tolerance(double nominal) const {
        const double t = tolerance(nominal);
        return unit_cap_ > 0 ? std::min(t, std::max(unit_cap_, CLOCK_DRIFT * nominal)) : t;
    }

    // The structure: runs against durations.
    bool flush(Cursor& c);
    bool emit(Cursor& c, double signed_us, uint8_t follow);
    bool entry_durations(Cursor& c, const std::vector<double>& entry, uint8_t follow);
    bool run(State& s);
    bool run_bits(State& s, const Instruction& in);
    bool duration_of(const Instruction& in, double& us);
    bool structure(const Program& program, int key, int loose, const Cursor& from, Outcome& out);
    bool fixed_symbols_match(const Program& program, const uint8_t* symbols) const;
    bool accept(const State& end);
    void record(size_t tape, uint8_t symbol) {
        if (store_.tape.size() <= tape) store_.tape.resize(tape + 64);
        store_.tape[tape] = symbol;
    }

    // The meaning: bits into parameters.
    bool meaning(const Program& program, const uint8_t* symbols, size_t count);
    bool solve(const Node& field, int64_t width, uint64_t payload);
    bool check_deferred(bool all);
    bool constraints_hold();
    void settle(int name);
    void freeze(int node, std::vector<std::pair<int, int64_t>>& frozen, int depth);

    // One program read and understood, `part` of the plan's five (prefix,
    // copies, suffix); `c` moves on only when it fits. `alone`: no part read
    // before it can end a reading.
    bool segment(const Program& program, int part, Cursor& c, bool alone = false);
    bool final_leadout(const Cursor& c);
};

}  // namespace decoding

}  // namespace irp
