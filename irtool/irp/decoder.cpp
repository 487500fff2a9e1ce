#include "irtool/irp/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace irp {

namespace {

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

Cursor cursor_at(size_t pos) { return Cursor{pos, NOTHING_PENDING, true, 0, 0}; }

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

}  // namespace

// What reads at one start share, and the buffers they reuse.
struct DecodeCache::Store {
    struct Entry {
        int key;
        Cursor from;
        bool ok;
        Cursor end;
        size_t symbols_at, count;
        bool unique;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> pool;  // the entries' symbols
    std::vector<uint8_t> tape;
    std::vector<Checkpoint> checkpoints;
    std::vector<PartSpan> parts;
};

DecodeCache::DecodeCache() : store_(new Store) {}
DecodeCache::~DecodeCache() { delete store_; }
void DecodeCache::clear() {
    store_->entries.clear();
    store_->pool.clear();
}

namespace {

bool same(const Cursor& a, const Cursor& b) {
    return a.pos == b.pos && a.pending.us == b.pending.us && a.pending.sign == b.pending.sign &&
           a.pending.open == b.pending.open && a.pending.stated == b.pending.stated &&
           a.lead_in == b.lead_in;
}

}  // namespace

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
          structure_env_(plan_.irp) {}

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
    // Where a read of the structure ends: taken as it is, or only when its
    // bits mean something (the second try after the first reading's bits
    // failed the protocol's checks).
    const Program* meaning_of_ = nullptr;

    double tolerance(double nominal) const {
        return std::max(tol_.absolute_us, tol_.relative * nominal);
    }

    // The structure: runs against durations.
    bool flush(Cursor& c);
    bool emit(Cursor& c, double signed_us, uint8_t follow);
    bool entry_durations(Cursor& c, const std::vector<double>& entry, uint8_t follow);
    bool run(State& s);
    bool run_bits(State& s, const Instruction& in);
    bool duration_of(const Instruction& in, double& us);
    bool structure(const Program& program, int key, const Cursor& from, Outcome& out);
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

    // One program read and understood; `c` moves on only when it fits.
    bool segment(const Program& program, int key, Cursor& c);
    bool final_leadout(const Cursor& c);
};

bool Reader::flush(Cursor& c) {
    const Pending p = c.pending;
    c.pending = NOTHING_PENDING;
    if (p.sign == 0) return true;
    const bool mark = p.sign > 0;
    if (mark != (c.pos % 2 == 0)) {
        // A gap where the reading's first mark is due: the gap before it.
        if (mark || !c.lead_in) return false;
        c.lead_in = false;
        return start_ == 0 || double(d_[start_ - 1]) >= p.us - tolerance(p.us);
    }
    if (c.pos >= d_.size()) return false;
    const double measured = d_[c.pos];
    const double tolerated = tolerance(p.us);
    if (p.open) {
        if (measured < p.us - tolerated) return false;
    } else {
        const double off = std::fabs(measured - p.us);
        if (off > tolerated) return false;
        if (off > 0) {
            const double deviation = off / p.us;
            if (deviation > c.deviation) c.deviation = deviation;
            if (deviation > step_deviation_) step_deviation_ = deviation;
        }
    }
    c.lead_in = false;
    ++c.pos;
    return true;
}

bool Reader::emit(Cursor& c, double signed_us, uint8_t follow) {
    if (signed_us == 0) return true;
    const int8_t sign = signed_us > 0 ? 1 : -1;
    if (c.pending.sign != 0 && c.pending.sign != sign && !flush(c)) return false;
    const double us = std::fabs(signed_us);
    c.pending.us += us;
    c.pending.sign = sign;
    c.elapsed += us;
    const uint8_t mine = sign > 0 ? FLASH_SIGN : GAP_SIGN;
    if (follow != 0 && (follow & mine) == 0) return flush(c);
    // Durations of one sign only add up: one already longer than its run
    // cannot match it (unless it may end the program: a lead-out).
    if (follow != 0 && !c.pending.open && c.pos < d_.size() && ((c.pos % 2 == 0) == (sign > 0)) &&
        double(d_[c.pos]) < c.pending.us - tolerance(c.pending.us)) {
        return false;
    }
    return true;
}

bool Reader::entry_durations(Cursor& c, const std::vector<double>& entry, uint8_t follow) {
    for (size_t k = 0; k < entry.size(); ++k) {
        const uint8_t next =
            k + 1 < entry.size() ? (entry[k + 1] > 0 ? FLASH_SIGN : GAP_SIGN) : follow;
        if (!emit(c, entry[k], next)) return false;
    }
    return true;
}

bool Reader::duration_of(const Instruction& in, double& us) {
    if (in.node < 0) {
        us = in.us;
        return true;
    }
    int64_t v;
    if (!plan_.irp.pool.evaluate(in.node, structure_env_, v) || v < 0) return false;
    us = double(v) * in.us;
    return true;
}

// The symbol at hand of the bits instruction at the top frame: each entry
// that fits the runs; where more than one does, each in turn with the rest
// of the program, the best-fitting first.
bool Reader::run_bits(State& s, const Instruction& in) {
    Frame& f = s.frames[s.depth];
    const CompiledBitspec& b = plan_.bitspecs[size_t(in.bitspec)];
    if (!b.simple) {
        // Entries that assign names durations need: each tried as a program.
        for (size_t e = 0; e < b.entries.size(); ++e) {
            if (++branches_ > MAX_BRANCHES || s.depth + 1 >= MAX_FRAMES) return false;
            State c = s;
            const Environment saved = structure_env_;
            if (c.depth == 0) record(c.tape++, uint8_t(e));
            c.frames[c.depth].sym++;
            c.frames[++c.depth] = Frame{&b.entries[e], 0, -1, 0};
            if (run(c)) {
                s = c;
                return true;
            }
            structure_env_ = saved;
        }
        return false;
    }
    const bool fixed = !in.fixed.empty();
    // A flash and a gap, each a run of its own: the entry whose two fit,
    // symbol after symbol while nothing is pending and a flash follows.
    if (b.pairs && b.durations.size() <= MAX_PAIRS) {
        if (windows_of_ != in.bitspec) {
            // The runs each entry's flash and gap take, this protocol's tolerance around them.
            for (size_t e = 0; e < b.durations.size(); ++e) {
                const double m = b.durations[e][0], g = -b.durations[e][1];
                windows_[e] = {
                    m - tolerance(m), m + tolerance(m), g - tolerance(g), g + tolerance(g), m, g};
            }
            windows_of_ = in.bitspec;
        }
        Cursor& c = s.c;
        const uint32_t* runs = d_.data();
        const size_t size = d_.size();
        const size_t entries = b.durations.size();
        // Every entry begins with a flash, so a flash follows each symbol
        // but perhaps the last; that one only where the next item begins so.
        const int last_own = in.follow == FLASH_SIGN ? f.nsym : f.nsym - 1;
        if (store_.tape.size() < s.tape + size_t(f.nsym))
            store_.tape.resize(s.tape + size_t(f.nsym) + 64);
        while (f.sym < last_own && c.pending.sign == 0 && c.pos % 2 == 0 && c.pos + 1 < size) {
            const size_t from = fixed ? in.fixed[size_t(f.sym)] : 0;
            const size_t to = fixed ? from + 1 : entries;
            const double mark = runs[c.pos], gap = runs[c.pos + 1];
            int found = -1;
            for (size_t e = from; e < to; ++e) {
                const PairWindow& w = windows_[e];
                if (mark < w.mark_low || mark > w.mark_high || gap < w.gap_low ||
                    gap > w.gap_high) {
                    continue;
                }
                if (found >= 0) {
                    found = -2;  // more than one: the general way below
                    break;
                }
                found = int(e);
            }
            if (found == -1) return false;
            if (found == -2) break;
            const double m = windows_[found].mark, g = windows_[found].gap;
            c.pos += 2;
            c.lead_in = false;
            c.elapsed += m + g;
            // The deviation, divided out only where it grows.
            const double off_mark = std::fabs(mark - m), off_gap = std::fabs(gap - g);
            if (off_mark > c.deviation * m) c.deviation = off_mark / m;
            if (off_gap > c.deviation * g) c.deviation = off_gap / g;
            if (s.depth == 0) store_.tape[s.tape++] = uint8_t(found);
            f.sym++;
        }
        if (f.sym >= f.nsym) return true;
    }
    const uint8_t follow = f.sym + 1 < f.nsym ? b.first_signs : in.follow;
    const size_t first = fixed ? in.fixed[size_t(f.sym)] : 0;
    const size_t last = fixed ? first + 1 : b.durations.size();
    struct Fit {
        Cursor cursor;
        int entry;
        double score;  // how far off the runs it compared are
    };
    Fit fits[16];
    int count = 0;
    for (size_t e = first; e < last; ++e) {
        Cursor t = s.c;
        step_deviation_ = 0;
        if (!entry_durations(t, b.durations[e], follow)) continue;
        if (count == 16) return false;
        double score = step_deviation_;
        if (t.pending.sign != 0 && t.pos < d_.size() && (t.pos % 2 == 0) == (t.pending.sign > 0) &&
            t.pending.us > d_[t.pos]) {
            score = std::max(score, (t.pending.us - d_[t.pos]) / t.pending.us);
        }
        int at = count++;
        for (; at > 0 && fits[at - 1].score > score; --at) fits[at] = fits[at - 1];
        fits[at] = Fit{t, int(e), score};
    }
    if (count == 0) return false;
    if (count == 1 || b.one_sided) {
        s.c = fits[0].cursor;
        if (s.depth == 0) record(s.tape++, uint8_t(fits[0].entry));
        f.sym++;
        return true;  // the caller's loop goes on
    }
    for (int k = 0; k < count; ++k) {
        if (++branches_ > MAX_BRANCHES) return false;
        State c = s;
        c.c = fits[k].cursor;
        if (c.depth == 0) record(c.tape++, uint8_t(fits[k].entry));
        c.frames[c.depth].sym++;
        if (run(c)) {
            s = c;  // the rest of the programs ran within the branch
            return true;
        }
    }
    return false;
}

// Runs the programs of `s`'s frames to the end of the outermost.
bool Reader::run(State& s) {
    for (;;) {
        Frame& f = s.frames[s.depth];
        if (size_t(f.pc) >= f.program->code.size()) {
            if (s.depth == 0) return accept(s);
            --s.depth;  // an entry sent: its symbol is done
            continue;
        }
        const Instruction& in = f.program->code[size_t(f.pc)];
        double us;
        switch (in.code) {
            case Code::flash:
            case Code::gap:
                if (!duration_of(in, us) ||
                    !emit(s.c, in.code == Code::flash ? us : -us, in.follow)) {
                    return false;
                }
                if (in.code == Code::gap && s.c.pending.sign < 0) s.c.pending.stated = true;
                ++f.pc;
                break;
            case Code::extent: {
                if (!duration_of(in, us)) return false;
                const double gap = us - (s.c.elapsed - s.marks[s.nmarks - 1]);
                if (gap <= 0 || !emit(s.c, -gap, in.follow)) return false;
                if (s.c.pending.sign < 0) s.c.pending.stated = true;
                s.marks[s.nmarks - 1] = s.c.elapsed;
                ++f.pc;
                break;
            }
            case Code::bits: {
                if (f.sym < 0) {
                    if (in.symbols >= 0) {
                        f.nsym = in.symbols;
                    } else {
                        int64_t width;
                        const Node& field = plan_.irp.pool.node(in.field);
                        if (!plan_.irp.pool.evaluate(field.b, structure_env_, width)) return false;
                        const int k = plan_.bitspecs[size_t(in.bitspec)].bits_per_symbol;
                        if (width < 0 || width > 64 || width % k != 0) return false;
                        f.nsym = int(width / k);
                    }
                    f.sym = 0;
                }
                if (f.sym >= f.nsym) {
                    f.sym = -1;
                    ++f.pc;
                    break;
                }
                // A branch that ran the rest of the programs leaves them done.
                if (!run_bits(s, in)) return false;
                break;
            }
            case Code::assign:
                if (plan_.structural[size_t(in.target)]) {
                    int64_t v;
                    if (!plan_.irp.pool.evaluate(in.node, structure_env_, v)) return false;
                    structure_env_.set(in.target, v);
                }
                ++f.pc;
                break;
            case Code::begin:
                if (s.nmarks == MAX_MARKS) return false;
                s.marks[s.nmarks++] = s.c.elapsed;
                ++f.pc;
                break;
            case Code::end:
                if (s.nmarks > 1) --s.nmarks;
                ++f.pc;
                break;
        }
    }
}

// The end of a program read: on the second try, only where its bits mean
// something; the meaning stays in the environment then.
bool Reader::accept(const State& end) {
    if (meaning_of_ == nullptr) return true;
    const Environment saved_env = env_;
    const std::vector<Constraint> saved_deferred = deferred_;
    if (meaning(*meaning_of_, store_.tape.data(), end.tape)) return true;
    env_ = saved_env;
    deferred_ = saved_deferred;
    return false;
}

bool Reader::structure(const Program& program, int key, const Cursor& from, Outcome& out) {
    const bool shared = share_ && key >= 0 && meaning_of_ == nullptr;
    if (shared) {
        for (const DecodeCache::Store::Entry& e : store_.entries) {
            if (e.key != key || !same(e.from, from)) continue;
            if (e.ok) {
                out.end = e.end;
                out.symbols = store_.pool.data() + e.symbols_at;
                out.count = e.count;
                out.unique = e.unique;
            }
            return e.ok;
        }
    }
    State t;
    t.c = from;
    t.c.elapsed = 0;
    t.c.deviation = 0;
    t.frames[0] = Frame{&program, 0, -1, 0};
    branches_ = 0;
    const bool ok = run(t);
    if (ok) {
        out.end = t.c;
        if (out.end.pending.sign < 0) out.end.pending.open = true;  // the copy's lead-out
        out.symbols = store_.tape.data();
        out.count = t.tape;
        out.unique = branches_ == 0;
    }
    if (shared) {
        const size_t at = store_.pool.size();
        if (ok) {
            store_.pool.insert(store_.pool.end(), store_.tape.begin(),
                               store_.tape.begin() + long(t.tape));
            out.symbols = store_.pool.data() + at;
        }
        store_.entries.push_back({key, from, ok, out.end, at, ok ? t.tape : 0, out.unique});
    }
    return ok;
}

bool Reader::solve(const Node& field, int64_t width, uint64_t payload) {
    const Pool& pool = plan_.irp.pool;
    int64_t shift = 0;
    if (field.c >= 0 && (!pool.evaluate(field.c, env_, shift) || shift < 0)) return false;
    const uint64_t u = field.reverse ? reverse_bits(payload, width) : payload;
    const uint64_t low = (field.complement ? ~u : u) & low_mask(width);
    const uint64_t mask = shift >= 64 ? 0 : low_mask(width) << shift;
    const uint64_t bits = shift >= 64 ? 0 : low << shift;
    const Node& data = pool.node(field.a);
    if (data.op == Op::name) {
        const int name = int(data.value);
        const bool defined = plan_.irp.definition(name) != nullptr && !env_.known(name);
        if (!defined) {
            const uint64_t known = env_.known_bits(name) & mask;
            if ((uint64_t(env_.raw(name)) & known) != (bits & known)) return false;
            env_.set_bits(name, bits, mask);
            settle(name);
            return true;
        }
    }
    int64_t value;
    if (pool.evaluate(field.a, env_, value)) return ((uint64_t(value) ^ bits) & mask) == 0;
    // An expression of one unknown name and known values (D-1, F*256):
    // that name from the bits; the constraint below checks the rest.
    if (shift == 0 && data.op != Op::name) {
        int unknown_side = -1;
        int64_t other = 0;
        const int sides[2] = {data.a, data.b};
        for (int k = 0; k < 2 && sides[k] >= 0; ++k) {
            const Node& side = pool.node(sides[k]);
            const int other_side = sides[1 - k];
            if (side.op == Op::name && !env_.known(int(side.value)) &&
                plan_.irp.definition(int(side.value)) == nullptr &&
                (other_side < 0 || pool.evaluate(other_side, env_, other))) {
                unknown_side = k;
                break;
            }
        }
        if (unknown_side >= 0) {
            const int name = int(pool.node(sides[unknown_side]).value);
            const int64_t v = int64_t(low);
            bool solved = true;
            int64_t x = 0;
            switch (data.op) {
                case Op::add: x = v - other; break;
                case Op::subtract: x = unknown_side == 0 ? v + other : other - v; break;
                case Op::multiply:
                    solved = other != 0 && v % other == 0;
                    if (solved) x = v / other;
                    break;
                case Op::bit_xor: x = v ^ other; break;
                case Op::shift_left:
                    solved = unknown_side == 0 && other >= 0 && other < 64;
                    if (solved) x = int64_t(uint64_t(v) >> other);
                    break;
                case Op::negate: x = int64_t((0 - uint64_t(v)) & low_mask(width)); break;
                case Op::bit_not: x = int64_t(~uint64_t(v) & low_mask(width)); break;
                default: solved = false;
            }
            if (solved) env_.set(name, x);
        }
    }
    Constraint c{field.a, mask, bits, {}};
    freeze(field.a, c.frozen, 0);
    deferred_.push_back(std::move(c));
    return true;
}

void Reader::freeze(int node, std::vector<std::pair<int, int64_t>>& frozen, int depth) {
    std::vector<int> names;
    plan_.irp.pool.names_in(node, names);
    for (int name : names) {
        if (plan_.irp.parameter(name) != nullptr) continue;
        if (env_.known(name)) {
            bool seen = false;
            for (const auto& f : frozen) seen = seen || f.first == name;
            if (!seen) frozen.push_back({name, env_.raw(name)});
        } else if (const Definition* d = plan_.irp.definition(name)) {
            if (depth < 16) freeze(d->node, frozen, depth + 1);
        }
    }
}

bool Reader::constraints_hold() {
    for (const Constraint& c : deferred_) {
        int64_t value;
        Frozen values(c.frozen, env_);
        if (!plan_.irp.pool.evaluate(c.node, values, value) ||
            ((uint64_t(value) ^ c.bits) & c.mask) != 0) {
            return false;
        }
    }
    return true;
}

bool Reader::check_deferred(bool all) {
    size_t kept = 0;
    for (size_t i = 0; i < deferred_.size(); ++i) {
        Constraint& c = deferred_[i];
        int64_t value;
        Frozen values(c.frozen, env_);
        if (plan_.irp.pool.evaluate(c.node, values, value)) {
            if (((uint64_t(value) ^ c.bits) & c.mask) != 0) return false;
            continue;
        }
        if (all) return false;
        if (kept != i) deferred_[kept] = std::move(c);
        ++kept;
    }
    deferred_.resize(kept);
    return true;
}

bool Reader::meaning(const Program& program, const uint8_t* symbols, size_t count) {
    const Pool& pool = plan_.irp.pool;
    const bool msb = plan_.irp.general.msb;
    // Where the bitfields stand in the symbols: symbol `t`, and most
    // significant first bit `used` of it.
    size_t t = 0;
    int used = 0;
    for (const Instruction& in : program.code) {
        if (in.code == Code::assign) {
            int64_t v;
            if (pool.evaluate(in.node, env_, v)) {
                env_.set(in.target, v);
            } else {
                env_.forget(in.target);
            }
            continue;
        }
        if (in.code != Code::bits) continue;
        const Node& field = pool.node(in.field);
        const int k = plan_.bitspecs[size_t(in.bitspec)].bits_per_symbol;
        int64_t width = in.width;
        if (width < 0 && (!pool.evaluate(field.b, env_, width) || width < 0 || width > 64)) {
            return false;
        }
        uint64_t payload = 0;
        if (k == 1 && used == 0) {
            // Symbols of one bit, eight at a time: each byte 0 or 1, gathered
            // into one byte by a multiplication (first symbol highest for
            // msb, lowest for lsb).
            const size_t n = size_t(width);
            if (t + n > count) return false;
            size_t j = 0;
            for (; j + 8 <= n; j += 8) {
                uint64_t eight;
                std::memcpy(&eight, symbols + t + j, 8);
                if (msb) {
                    payload = (payload << 8) | ((eight * 0x8040201008040201ull) >> 56);
                } else {
                    payload |= ((eight * 0x0102040810204080ull) >> 56) << j;
                }
            }
            for (; j < n; ++j) {
                if (msb) {
                    payload = (payload << 1) | symbols[t + j];
                } else {
                    payload |= uint64_t(symbols[t + j]) << j;
                }
            }
            t += n;
        } else if (msb) {
            for (int64_t bit = 0; bit < width; ++bit) {
                if (t >= count) return false;
                payload = (payload << 1) | ((symbols[t] >> (k - 1 - used)) & 1);
                if (++used == k) {
                    used = 0;
                    ++t;
                }
            }
        } else {
            const size_t n = size_t(width / k);
            if (t + n > count) return false;
            for (size_t j = 0; j < n; ++j) payload |= uint64_t(symbols[t + j]) << (k * int(j));
            t += n;
        }
        if (!solve(field, width, payload)) return false;
    }
    return check_deferred(false);
}

// A parameter whose bits are known up to its largest value is known: the
// bits above that were not sent are 0 (T:1 of a toggle T:0..1); those that
// were sent stay, so that the range check refuses a value past the largest
// (F:16 of an F:0..255 that sends 0xE298).
void Reader::settle(int name) {
    const Parameter* param = plan_.irp.parameter(name);
    if (param == nullptr || env_.known(name)) return;
    const uint64_t needed = low_mask(64 - __builtin_clzll(param->max | 1));
    const uint64_t known = env_.known_bits(name);
    if ((known & needed) == needed) env_.set(name, int64_t(uint64_t(env_.raw(name)) & known));
}

bool Reader::segment(const Program& program, int key, Cursor& c) {
    if (!program.present) return false;
    Outcome out;
    if (!structure(program, key, c, out)) return false;
    const Environment saved_env = env_;
    const std::vector<Constraint> saved_deferred = deferred_;
    if (!meaning(program, out.symbols, out.count)) {
        env_ = saved_env;
        deferred_ = saved_deferred;
        if (out.unique) return false;
        // The runs may fit the structure another way (durations that lie
        // within tolerance of two lengths): the first way whose bits mean
        // something.
        meaning_of_ = &program;
        const bool ok = structure(program, -1, c, out);
        meaning_of_ = nullptr;
        if (!ok) return false;
    }
    const double deviation = std::max(c.deviation, out.end.deviation);
    c = out.end;
    c.deviation = deviation;
    return true;
}

bool Reader::final_leadout(const Cursor& c) {
    const Pending p = c.pending;
    if (p.sign > 0) {
        // A frame that ends with its flash: a gap of the minimum lead-out after it.
        Cursor t = c;
        t.pending.open = false;
        if (!flush(t)) return false;
        return t.pos >= d_.size() || d_[t.pos] >= tol_.minimum_leadout_us;
    }
    if (p.sign == 0) return false;
    // The signal ends here, or with this gap: silence follows.
    if (c.pos + 1 >= d_.size()) return true;
    // A lead-out the stream states may be shorter than the minimum; one that
    // is only a bit's gap must be followed by the silence of a lead-out.
    const double needed = p.stated ? std::min(p.us - tolerance(p.us), tol_.minimum_leadout_us)
                                   : tol_.minimum_leadout_us;
    return double(d_[c.pos]) >= needed;
}

bool Reader::read(Reading& out) {
    if (start_ >= d_.size() || start_ % 2 != 0) return false;
    if (start_ > 0 && double(d_[start_ - 1]) < p_.lead_in_us) return false;
    std::vector<Checkpoint>& checkpoints = store_.checkpoints;
    std::vector<PartSpan>& parts = store_.parts;
    checkpoints.clear();
    parts.clear();
    Cursor c = cursor_at(start_);
    // The last mark a part explains; one that ends with its flash leaves
    // that flash to be compared after it.
    auto last_mark = [](const Cursor& at) { return at.pending.sign > 0 ? at.pos : at.pos - 1; };
    auto sent = [](const Cursor& before, const Cursor& after) {
        return after.pos != before.pos || after.pending.sign != before.pending.sign ||
               after.pending.us != before.pending.us;
    };
    auto checkpoint = [&](const Cursor& at, int repeats) {
        checkpoints.push_back(Checkpoint{at, parts.size(), repeats});
    };

    // The intro: what comes before the repeating stream, and its first copies.
    const Cursor intro_from = c;
    if (!plan_.prefix.code.empty() && !segment(plan_.prefix, p_.shared[0], c)) return false;
    if (plan_.repeating && plan_.intro_copies > 0 && plan_.copies[0].present) {
        for (int n = 0; n < plan_.intro_copies; ++n) {
            if (!segment(plan_.copies[0], p_.shared[1], c)) return false;
        }
    }
    if (sent(intro_from, c)) {
        parts.push_back({PartKind::intro, start_, last_mark(c)});
        checkpoint(c, 0);
    }

    int repeats = 0;
    if (plan_.repeating && plan_.copies[1].present) {
        while (repeats < MAX_REPEATS) {
            Cursor t = c;
            if (!segment(plan_.copies[1], p_.shared[2], t) || !sent(c, t)) break;
            const size_t first = parts.empty() ? start_ : parts.back().last_run + 2;
            parts.push_back({PartKind::repeat, first, last_mark(t)});
            c = t;
            ++repeats;
            checkpoint(c, repeats);
        }
    }
    if (checkpoints.empty()) return false;
    if (p_.reject_repeatless && repeats == 0) return false;

    // Parameters as the intro and repeats give them: what the ending
    // assigns (a toggle for the next press) is not what was sent.
    const size_t names = plan_.irp.pool.names();
    uint8_t known_before[MAX_NAMES];
    for (size_t n = 0; n < names; ++n) known_before[n] = env_.known_bits(int(n)) != 0;
    const Environment before_ending = env_;

    // The ending where it follows; the last copy taken for a repeat may be
    // it (a last frame that differs from the repeats only in its lead-out).
    const bool has_ending =
        (plan_.ending_copy && plan_.copies[2].present) || !plan_.suffix.code.empty();
    auto ending = [&](const Cursor& from) {
        Cursor t = from;
        const Environment saved_env = env_;
        const std::vector<Constraint> saved_deferred = deferred_;
        bool ended = true;
        if (plan_.ending_copy && plan_.copies[2].present) {
            ended = segment(plan_.copies[2], p_.shared[3], t);
        }
        if (ended && !plan_.suffix.code.empty()) ended = segment(plan_.suffix, p_.shared[4], t);
        if (!ended) {
            env_ = saved_env;
            deferred_ = saved_deferred;
            return false;
        }
        if (sent(from, t)) {
            parts.push_back({PartKind::ending, parts.back().last_run + 2, last_mark(t)});
            checkpoint(t, checkpoints.back().repeats);
            return true;
        }
        return false;
    };
    if (has_ending && !ending(c) && repeats > 0 && checkpoints.size() >= 2) {
        const Checkpoint last = checkpoints.back();
        const size_t last_parts = parts.size();
        const PartSpan last_part = parts.back();
        checkpoints.pop_back();
        parts.resize(checkpoints.back().parts);
        if (ending(checkpoints.back().at)) {
            --repeats;
        } else {
            checkpoints.push_back(last);
            parts.resize(last_parts - 1);
            parts.push_back(last_part);
        }
    }

    // The last copy whose lead-out holds ends the reading.
    while (!checkpoints.empty() && !final_leadout(checkpoints.back().at)) {
        checkpoints.pop_back();
    }
    if (checkpoints.empty()) return false;
    const Checkpoint& end = checkpoints.back();
    if (p_.reject_repeatless && end.repeats == 0) return false;
    parts.resize(end.parts);
    // Two marks are no frame of a protocol whose frames have more.
    const size_t marks = (parts.back().last_run - start_) / 2 + 1;
    if (marks < 3 && int(marks) < p_.most_first_marks) return false;

    // Parameters the signal never gave take their defaults. Bits of a
    // parameter that no bitfield sends are 0, or what the checks need where
    // only they carry them (G.I.4DTV sends D's third bit in its checks
    // alone): the first values of those bits that satisfy every check.
    Environment& env = env_;
    for (size_t n = 0; n < names; ++n) {
        if (known_before[n]) env.copy_from(before_ending, int(n));
    }
    // A reading that gives none of a protocol's parameters is its lead-in
    // alone (DirecTV_3FG's 10,-2 before its frames), which any mark and
    // space might be.
    bool given = plan_.irp.parameters.empty();
    for (const Parameter& param : plan_.irp.parameters) {
        given = given || env.known_bits(param.name) != 0;
    }
    if (!given) return false;
    struct Unsent {
        int name;
        uint64_t value, mask;
    };
    Unsent unsent[MAX_NAMES];
    size_t unsent_count = 0;
    int unsent_bits = 0;
    for (const Parameter& param : plan_.irp.parameters) {
        if (env.known(param.name)) continue;
        const uint64_t known = env.known_bits(param.name);
        if (known != 0) {
            int bits = 0;
            while (bits < 64 && (param.max >> bits) != 0) ++bits;
            const uint64_t missing = low_mask(bits) & ~known;
            unsent[unsent_count++] = {param.name, uint64_t(env.raw(param.name)) & known, missing};
            for (uint64_t m = missing; m != 0; m &= m - 1) ++unsent_bits;
            env.set(param.name, int64_t(uint64_t(env.raw(param.name)) & known));
            continue;
        }
        int64_t v;
        if (param.default_node >= 0 && plan_.irp.pool.evaluate(param.default_node, env, v)) {
            env.set(param.name, v);
        }
    }
    // Few enough to try them all.
    constexpr int MAX_UNSENT_BITS = 12;
    if (!deferred_.empty() && unsent_bits > 0 && unsent_bits <= MAX_UNSENT_BITS &&
        !constraints_hold()) {
        for (uint64_t pick = 1; pick < (uint64_t(1) << unsent_bits); ++pick) {
            uint64_t rest = pick;
            for (size_t u = 0; u < unsent_count; ++u) {
                uint64_t value = unsent[u].value;
                for (uint64_t m = unsent[u].mask; m != 0; m &= m - 1) {
                    if (rest & 1) value |= m & (~m + 1);
                    rest >>= 1;
                }
                env.set(unsent[u].name, int64_t(value));
            }
            if (constraints_hold()) break;
        }
    }
    if (!check_deferred(true)) return false;
    for (const Parameter& param : plan_.irp.parameters) {
        if (!env.known(param.name)) continue;
        const int64_t v = env.raw(param.name);
        if (v < 0 || uint64_t(v) < param.min || uint64_t(v) > param.max) return false;
    }
    out.parameters.clear();
    out.parameters.reserve(plan_.irp.parameters.size());
    for (const Parameter& param : plan_.irp.parameters) {
        if (env.known(param.name))
            out.parameters.push_back({plan_.irp.pool.name(param.name), env.raw(param.name)});
    }
    out.parts.assign(parts.begin(), parts.end());
    out.first_run = parts.front().first_run;
    out.last_run = parts.back().last_run;
    out.repeats = end.repeats;
    out.deviation = end.at.deviation;
    return true;
}

bool decode_at(const Decodable& protocol, const std::vector<uint32_t>& durations, size_t start,
               DecodeCache* cache, Reading& out) {
    if (protocol.plan == nullptr || !protocol.plan->decodable) return false;
    if (cache == nullptr) {
        DecodeCache own;
        Reader reader(protocol, durations, start, own.store(), false);
        return reader.read(out);
    }
    Reader reader(protocol, durations, start, cache->store(), true);
    return reader.read(out);
}

namespace {

// The least and most time from the last mark of `program` (its stream's
// start or last extent) to its end, and its final gap's least duration:
// worked out where every duration is fixed.
struct Span {
    double least = 0, most = 0;
};

}  // namespace

bool shortest_final_gap(const Plan& plan, const Program& program, double& gap) {
    if (!program.constant) return false;
    std::vector<Span> marks(1);
    double final_gap = -1;  // -1: the program ends with something else than a gap
    for (const Instruction& in : program.code) {
        switch (in.code) {
            case Code::flash:
                for (Span& m : marks) m.least += in.us, m.most += in.us;
                final_gap = -1;
                break;
            case Code::gap:
                for (Span& m : marks) m.least += in.us, m.most += in.us;
                final_gap = final_gap < 0 ? in.us : final_gap + in.us;
                break;
            case Code::extent: {
                const double least = in.us - marks.back().most;
                const double most = in.us - marks.back().least;
                if (most <= 0) return false;
                for (size_t k = 0; k + 1 < marks.size(); ++k) {
                    marks[k].least += std::max(0.0, least);
                    marks[k].most += most;
                }
                marks.back() = Span{};
                final_gap = (final_gap < 0 ? 0 : final_gap) + std::max(0.0, least);
                break;
            }
            case Code::bits: {
                const CompiledBitspec& b = plan.bitspecs[size_t(in.bitspec)];
                double least = 1e300, most = 0, trailing = 1e300;
                for (const std::vector<double>& entry : b.durations) {
                    double total = 0;
                    for (double d : entry) total += std::fabs(d);
                    least = std::min(least, total);
                    most = std::max(most, total);
                    trailing = std::min(trailing,
                                        entry.empty() || entry.back() > 0 ? -1.0 : -entry.back());
                }
                for (Span& m : marks) {
                    m.least += least * std::max(0, in.symbols);
                    m.most += most * std::max(0, in.symbols);
                }
                if (in.symbols > 0) final_gap = -1;  // a bit's gap states no lead-out
                break;
            }
            case Code::begin: marks.push_back(Span{}); break;
            case Code::end:
                if (marks.size() > 1) marks.pop_back();
                break;
            case Code::assign: break;
        }
    }
    if (final_gap < 0) return false;
    gap = final_gap;
    return true;
}

namespace {

// The most marks `program` may send, counted up to `cap`.
int most_marks(const Plan& plan, const Program& program, int cap, int depth = 0) {
    int marks = 0;
    for (const Instruction& in : program.code) {
        if (marks >= cap || depth > 8) return cap;
        if (in.code == Code::flash) {
            ++marks;
        } else if (in.code == Code::bits) {
            if (in.symbols < 0) return cap;
            const CompiledBitspec& b = plan.bitspecs[size_t(in.bitspec)];
            int per_symbol = 0;
            for (size_t k = 0; k < b.entries.size(); ++k) {
                int n = 0;
                if (b.simple) {
                    for (double d : b.durations[k]) n += d > 0;
                } else {
                    n = most_marks(plan, b.entries[k], cap, depth + 1);
                }
                per_symbol = std::max(per_symbol, n);
            }
            marks += std::min(cap, per_symbol * in.symbols);
        }
    }
    return std::min(marks, cap);
}

}  // namespace

int most_first_marks(const Plan& plan) {
    constexpr int CAP = 3;
    int marks = most_marks(plan, plan.prefix, CAP);
    if (plan.repeating && plan.intro_copies > 0 && plan.copies[0].present) {
        marks += plan.intro_copies * most_marks(plan, plan.copies[0], CAP);
    } else if (plan.repeating && plan.copies[1].present) {
        marks += most_marks(plan, plan.copies[1], CAP);
    }
    return std::min(marks, CAP);
}

double lead_in_of(const Plan& plan, const Tolerance& tolerance) {
    // The programs that may end a part, each with its own lead-out.
    const Program* ends[] = {
        plan.repeating && plan.intro_copies > 0 ? &plan.copies[0] : &plan.prefix,
        plan.repeating ? &plan.copies[1] : nullptr,
        plan.ending_copy ? &plan.copies[2] : nullptr,
        &plan.suffix,
    };
    double least = tolerance.minimum_leadout_us;
    for (const Program* p : ends) {
        double gap;
        if (p == nullptr || !p->present || !shortest_final_gap(plan, *p, gap)) continue;
        least = std::min(least, gap - std::max(tolerance.absolute_us, tolerance.relative * gap));
    }
    return std::max(0.0, least);
}

}  // namespace irp
