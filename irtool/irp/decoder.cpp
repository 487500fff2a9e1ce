#include "irtool/irp/decoder.h"

#include <algorithm>
#include <cmath>

namespace irp {

namespace {

constexpr int MAX_FRAMES = 4;  // a program and bitspec entries within entries
constexpr int MAX_MARKS = 16;  // streams within streams
// A held button sends a few hundred copies at most in a capture; the bound
// keeps a reading of a pathological signal finite.
constexpr int MAX_REPEATS = 100000;
// Choice points in one program: beyond this a signal is taken for none of
// the protocol's (every bit ambiguous would otherwise cost 2^n).
constexpr int MAX_BRANCHES = 4096;

struct Pending {
    double us = 0;
    int8_t sign = 0;  // +1 flash, -1 gap, 0 none
    bool open = false;    // a copy's lead-out: the run may be longer
    bool stated = false;  // a gap the stream states (not only a bit's): a lead-out by design
};

struct Frame {
    const Program* program = nullptr;
    int pc = 0;
    int sym = -1;  // the symbol being sent by the bits instruction at pc; -1: none
    int nsym = 0;
};

// Where reading stands: the next run to compare, what has been sent but not
// compared yet, and the position in the programs.
struct State {
    size_t pos = 0;
    Pending pending;
    bool lead_in = true;  // nothing compared yet: a gap now lies before the reading
    double elapsed = 0;
    double deviation = 0;
    int nmarks = 1;
    double marks[MAX_MARKS] = {0};
    int depth = 0;
    Frame frames[MAX_FRAMES];
    size_t tape = 0;  // symbols recorded
};

struct Outcome {
    size_t pos = 0;
    Pending pending;
    bool lead_in = false;
    double deviation = 0;
    std::vector<uint8_t> symbols;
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

}  // namespace

struct DecodeCache::Entry {
    int key;
    size_t pos;
    Pending pending;
    bool lead_in;
    bool ok;
    Outcome outcome;
};

DecodeCache::DecodeCache() : entries_(new std::vector<Entry>) {}
DecodeCache::~DecodeCache() { delete entries_; }
void DecodeCache::clear() { entries_->clear(); }

class Reader {
public:
    Reader(const Decodable& protocol, const std::vector<uint32_t>& durations, size_t start,
           DecodeCache* cache)
        : p_(protocol),
          plan_(*protocol.plan),
          tol_(protocol.tolerance),
          d_(durations),
          start_(start),
          cache_(cache),
          env_(plan_.irp),
          structure_env_(plan_.irp) {}

    bool read(Reading& out);

private:
    const Decodable& p_;
    const Plan& plan_;
    const Tolerance& tol_;
    const std::vector<uint32_t>& d_;
    size_t start_;
    DecodeCache* cache_;
    Environment env_;            // what the signal gives
    Environment structure_env_;  // the names durations need, as the programs assign them
    std::vector<Constraint> deferred_;
    std::vector<uint8_t> tape_;
    int branches_ = 0;
    // The largest deviation of the runs compared while one entry is tried.
    double step_deviation_ = 0;
    // Where a read of the structure ends: taken as it is, or only when its
    // bits mean something (the second try after the first reading's bits
    // failed the protocol's checks).
    const Program* meaning_of_ = nullptr;

    double tolerance(double nominal) const {
        return std::max(tol_.absolute_us, tol_.relative * nominal);
    }

    // The structure: runs against durations.
    bool flush(State& s);
    bool emit(State& s, double signed_us, uint8_t follow);
    bool entry_durations(State& s, const std::vector<double>& entry, uint8_t follow);
    bool run(State& s);
    bool run_bits(State& s, const Instruction& in);
    bool duration_of(const Instruction& in, double& us);
    bool structure(const Program& program, int key, State& s, Outcome& out);
    bool accept(const State& end);
    void outcome(const State& end, Outcome& out) const;

    // The meaning: bits into parameters.
    bool meaning(const Program& program, const std::vector<uint8_t>& symbols);
    bool solve(const Node& field, int64_t width, uint64_t payload);
    bool check_deferred(bool all);
    bool constraints_hold();
    void settle();
    void freeze(int node, std::vector<std::pair<int, int64_t>>& frozen, int depth);

    // One program read and understood; `s` moves on only when it fits.
    bool segment(const Program& program, int key, State& s);
    bool final_leadout(State s);
};

bool Reader::flush(State& s) {
    const Pending p = s.pending;
    s.pending = Pending{};
    if (p.sign == 0) return true;
    const bool mark = p.sign > 0;
    if (mark != (s.pos % 2 == 0)) {
        // A gap where the reading's first mark is due: the gap before it.
        if (mark || !s.lead_in) return false;
        s.lead_in = false;
        return start_ == 0 || double(d_[start_ - 1]) >= p.us - tolerance(p.us);
    }
    if (s.pos >= d_.size()) return false;
    const double measured = d_[s.pos];
    if (p.open) {
        if (measured < p.us - tolerance(p.us)) return false;
    } else {
        const double off = std::fabs(measured - p.us);
        if (off > tolerance(p.us)) return false;
        if (p.us > 0) {
            s.deviation = std::max(s.deviation, off / p.us);
            step_deviation_ = std::max(step_deviation_, off / p.us);
        }
    }
    s.lead_in = false;
    ++s.pos;
    return true;
}

bool Reader::emit(State& s, double signed_us, uint8_t follow) {
    if (signed_us == 0) return true;
    const int8_t sign = signed_us > 0 ? 1 : -1;
    if (s.pending.sign != 0 && s.pending.sign != sign && !flush(s)) return false;
    const double us = std::fabs(signed_us);
    s.pending.us += us;
    s.pending.sign = sign;
    s.elapsed += us;
    const uint8_t mine = sign > 0 ? FLASH_SIGN : GAP_SIGN;
    if (follow != 0 && (follow & mine) == 0) return flush(s);
    // Durations of one sign only add up: one already longer than its run
    // cannot match it (unless it may end the program: a lead-out).
    if (follow != 0 && !s.pending.open && s.pos < d_.size() && ((s.pos % 2 == 0) == (sign > 0)) &&
        double(d_[s.pos]) < s.pending.us - tolerance(s.pending.us)) {
        return false;
    }
    return true;
}

bool Reader::entry_durations(State& s, const std::vector<double>& entry, uint8_t follow) {
    for (size_t k = 0; k < entry.size(); ++k) {
        const uint8_t next = k + 1 < entry.size() ? (entry[k + 1] > 0 ? FLASH_SIGN : GAP_SIGN)
                                                  : follow;
        if (!emit(s, entry[k], next)) return false;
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
// of the program.
bool Reader::run_bits(State& s, const Instruction& in) {
    Frame& f = s.frames[s.depth];
    const CompiledBitspec& b = plan_.bitspecs[size_t(in.bitspec)];
    const uint8_t follow = f.sym + 1 < f.nsym ? b.first_signs : in.follow;
    const int n = int(b.simple ? b.durations.size() : b.entries.size());
    if (!b.simple) {
        // Entries that assign names durations need: each tried as a program.
        for (int e = 0; e < n; ++e) {
            if (++branches_ > MAX_BRANCHES) return false;
            State c = s;
            const Environment saved = structure_env_;
            if (c.depth + 1 >= MAX_FRAMES) return false;
            if (c.depth == 0) {
                if (tape_.size() <= c.tape) tape_.resize(c.tape + 1);
                tape_[c.tape++] = uint8_t(e);
            }
            c.frames[c.depth].sym++;
            c.frames[++c.depth] = Frame{&b.entries[size_t(e)], 0, -1, 0};
            if (run(c)) {
                s = c;
                return true;
            }
            structure_env_ = saved;
        }
        return false;
    }
    // What each fitting entry leaves: enough to go on from, kept small as
    // the branches below nest as deep as the bits are ambiguous.
    struct Fit {
        size_t pos;
        Pending pending;
        bool lead_in;
        double elapsed, deviation;
        int entry;
        double score;  // how far off the runs it compared are: the best first
    } fits[16];
    int count = 0;
    const bool fixed = !in.fixed.empty();
    for (int e = fixed ? in.fixed[size_t(f.sym)] : 0; e < (fixed ? in.fixed[size_t(f.sym)] + 1 : n); ++e) {
        State t = s;
        step_deviation_ = 0;
        if (!entry_durations(t, b.durations[size_t(e)], follow)) continue;
        if (count == 16) return false;
        double score = step_deviation_;
        if (t.pending.sign != 0 && t.pos < d_.size() && (t.pos % 2 == 0) == (t.pending.sign > 0) &&
            t.pending.us > d_[t.pos]) {
            score = std::max(score, (t.pending.us - d_[t.pos]) / t.pending.us);
        }
        Fit fit{t.pos, t.pending, t.lead_in, t.elapsed, t.deviation, e, score};
        int at = count++;
        for (; at > 0 && fits[at - 1].score > score; --at) fits[at] = fits[at - 1];
        fits[at] = fit;
    }
    if (count == 0) return false;
    const State before = s;
    for (int k = 0; k < count; ++k) {
        State c = before;
        c.pos = fits[k].pos;
        c.pending = fits[k].pending;
        c.lead_in = fits[k].lead_in;
        c.elapsed = fits[k].elapsed;
        c.deviation = fits[k].deviation;
        if (c.depth == 0) {
            if (tape_.size() <= c.tape) tape_.resize(c.tape + 64);
            tape_[c.tape++] = uint8_t(fits[k].entry);
        }
        c.frames[c.depth].sym++;
        if (count == 1) {
            s = c;
            return true;  // the caller's loop goes on
        }
        if (++branches_ > MAX_BRANCHES) return false;
        if (run(c)) {
            s = c;  // the rest of the program ran within the branch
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
                    !emit(s, in.code == Code::flash ? us : -us, in.follow)) {
                    return false;
                }
                if (in.code == Code::gap && s.pending.sign < 0) s.pending.stated = true;
                ++f.pc;
                break;
            case Code::extent: {
                if (!duration_of(in, us)) return false;
                const double gap = us - (s.elapsed - s.marks[s.nmarks - 1]);
                if (gap <= 0 || !emit(s, -gap, in.follow)) return false;
                if (s.pending.sign < 0) s.pending.stated = true;
                s.marks[s.nmarks - 1] = s.elapsed;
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
                s.marks[s.nmarks++] = s.elapsed;
                ++f.pc;
                break;
            case Code::end:
                if (s.nmarks > 1) --s.nmarks;
                ++f.pc;
                break;
        }
    }
}

void Reader::outcome(const State& end, Outcome& out) const {
    out.pos = end.pos;
    out.pending = end.pending;
    if (out.pending.sign < 0) out.pending.open = true;  // the copy's lead-out
    out.lead_in = end.lead_in;
    out.deviation = end.deviation;
    out.symbols.assign(tape_.begin(), tape_.begin() + long(end.tape));
}

// The end of a program read: on the second try, only where its bits mean
// something; the meaning stays in the environment then.
bool Reader::accept(const State& end) {
    if (meaning_of_ == nullptr) return true;
    Outcome out;
    outcome(end, out);
    const Environment saved_env = env_;
    const std::vector<Constraint> saved_deferred = deferred_;
    if (meaning(*meaning_of_, out.symbols)) return true;
    env_ = saved_env;
    deferred_ = saved_deferred;
    return false;
}

bool Reader::structure(const Program& program, int key, State& s, Outcome& out) {
    std::vector<DecodeCache::Entry>* entries =
        cache_ != nullptr && meaning_of_ == nullptr ? cache_->entries_ : nullptr;
    if (key >= 0 && entries != nullptr) {
        for (const DecodeCache::Entry& e : *entries) {
            if (e.key == key && e.pos == s.pos && e.pending.us == s.pending.us &&
                e.pending.sign == s.pending.sign && e.pending.open == s.pending.open &&
                e.pending.stated == s.pending.stated && e.lead_in == s.lead_in) {
                if (e.ok) out = e.outcome;
                return e.ok;
            }
        }
    }
    State t;
    t.pos = s.pos;
    t.pending = s.pending;
    t.lead_in = s.lead_in;
    t.frames[0] = Frame{&program, 0, -1, 0};
    branches_ = 0;
    const bool ok = run(t);
    if (ok) outcome(t, out);
    if (key >= 0 && entries != nullptr) {
        entries->push_back(DecodeCache::Entry{key, s.pos, s.pending, s.lead_in, ok, out});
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

bool Reader::meaning(const Program& program, const std::vector<uint8_t>& symbols) {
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
        if (msb) {
            for (int64_t bit = 0; bit < width; ++bit) {
                if (t >= symbols.size()) return false;
                payload = (payload << 1) | ((symbols[t] >> (k - 1 - used)) & 1);
                if (++used == k) {
                    used = 0;
                    ++t;
                }
            }
        } else {
            const size_t n = size_t(width / k);
            if (t + n > symbols.size()) return false;
            for (size_t j = 0; j < n; ++j) payload |= uint64_t(symbols[t + j]) << (k * int(j));
            t += n;
        }
        if (!solve(field, width, payload)) return false;
        settle();
    }
    return check_deferred(false);
}

// A parameter whose bits are known up to its largest value is known: the
// bits above are 0 (T:1 of a toggle T:0..1).
void Reader::settle() {
    for (const ParameterSpec& spec : plan_.irp.parameters) {
        if (env_.known(spec.name)) continue;
        int bits = 0;
        while (bits < 64 && (spec.max >> bits) != 0) ++bits;
        const uint64_t needed = low_mask(bits);
        const uint64_t known = env_.known_bits(spec.name);
        if (known != 0 && (known & needed) == needed) {
            env_.set(spec.name, int64_t(uint64_t(env_.raw(spec.name)) & needed));
        }
    }
}

bool Reader::segment(const Program& program, int key, State& s) {
    if (!program.present) return false;
    Outcome out;
    if (!structure(program, key, s, out)) return false;
    const Environment saved_env = env_;
    const std::vector<Constraint> saved_deferred = deferred_;
    if (!meaning(program, out.symbols)) {
        env_ = saved_env;
        deferred_ = saved_deferred;
        // The runs may fit the structure another way (durations that lie
        // within tolerance of two lengths): the first way whose bits mean
        // something.
        meaning_of_ = &program;
        const bool ok = structure(program, -1, s, out);
        meaning_of_ = nullptr;
        if (!ok) return false;
    }
    s.pos = out.pos;
    s.pending = out.pending;
    s.lead_in = out.lead_in;
    s.deviation = std::max(s.deviation, out.deviation);
    return true;
}

bool Reader::final_leadout(State s) {
    const Pending p = s.pending;
    if (p.sign > 0) {
        // A frame that ends with its flash: a gap of the minimum lead-out after it.
        State t = s;
        t.pending.open = false;
        if (!flush(t)) return false;
        return t.pos >= d_.size() || d_[t.pos] >= tol_.minimum_leadout_us;
    }
    if (p.sign == 0) return false;
    // The signal ends here, or with this gap: silence follows.
    if (s.pos + 1 >= d_.size()) return true;
    // A lead-out the stream states may be shorter than the minimum; one that
    // is only a bit's gap must be followed by the silence of a lead-out.
    const double needed = p.stated ? std::min(p.us - tolerance(p.us), tol_.minimum_leadout_us)
                                   : tol_.minimum_leadout_us;
    return double(d_[s.pos]) >= needed;
}

bool Reader::read(Reading& out) {
    if (start_ >= d_.size() || start_ % 2 != 0) return false;
    if (start_ > 0 && double(d_[start_ - 1]) < p_.lead_in_us) return false;
    struct Checkpoint {
        State state;
        size_t parts;
        int repeats;
    };
    std::vector<Checkpoint> checkpoints;
    std::vector<PartSpan> parts;
    State s;
    s.pos = start_;
    // The last mark a part explains; one that ends with its flash leaves
    // that flash to be compared after it.
    auto last_mark = [](const State& st) { return st.pending.sign > 0 ? st.pos : st.pos - 1; };
    auto sent = [](const State& before, const State& after) {
        return after.pos != before.pos || after.pending.sign != before.pending.sign ||
               after.pending.us != before.pending.us;
    };

    // The intro: what comes before the repeating stream, and its first copies.
    const State intro_from = s;
    if (!plan_.prefix.code.empty() && !segment(plan_.prefix, p_.shared[0], s)) return false;
    if (plan_.repeating && plan_.intro_copies > 0 && plan_.copies[0].present) {
        for (int n = 0; n < plan_.intro_copies; ++n) {
            if (!segment(plan_.copies[0], p_.shared[1], s)) return false;
        }
    }
    if (sent(intro_from, s)) {
        parts.push_back({PartKind::intro, start_, last_mark(s)});
        checkpoints.push_back({s, parts.size(), 0});
    }

    int repeats = 0;
    if (plan_.repeating && plan_.copies[1].present) {
        while (repeats < MAX_REPEATS) {
            State t = s;
            if (!segment(plan_.copies[1], p_.shared[2], t) || !sent(s, t)) break;
            const size_t first = parts.empty() ? start_ : parts.back().last_run + 2;
            parts.push_back({PartKind::repeat, first, last_mark(t)});
            s = t;
            ++repeats;
            checkpoints.push_back({s, parts.size(), repeats});
        }
    }
    if (checkpoints.empty()) return false;
    if (p_.reject_repeatless && repeats == 0) return false;

    // Parameters as the intro and repeats give them: what the ending
    // assigns (a toggle for the next press) is not what was sent.
    std::vector<uint8_t> known_before(plan_.irp.pool.names());
    for (size_t n = 0; n < known_before.size(); ++n) {
        known_before[n] = env_.known_bits(int(n)) != 0;
    }
    const Environment before_ending = env_;

    // The ending where it follows; the last copy taken for a repeat may be
    // it (a last frame that differs from the repeats only in its lead-out).
    auto ending = [&](const State& from) {
        State t = from;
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
            checkpoints.push_back({t, parts.size(), int(checkpoints.back().repeats)});
            return true;
        }
        return false;
    };
    if (!ending(s) && repeats > 0 && checkpoints.size() >= 2) {
        const Checkpoint last = checkpoints.back();
        const std::vector<PartSpan> last_parts = parts;
        checkpoints.pop_back();
        parts.resize(checkpoints.back().parts);
        if (ending(checkpoints.back().state)) {
            --repeats;
        } else {
            checkpoints.push_back(last);
            parts = last_parts;
        }
    }

    // The last copy whose lead-out holds ends the reading.
    while (!checkpoints.empty() && !final_leadout(checkpoints.back().state)) {
        checkpoints.pop_back();
    }
    if (checkpoints.empty()) return false;
    const Checkpoint& end = checkpoints.back();
    if (p_.reject_repeatless && end.repeats == 0) return false;
    parts.resize(end.parts);

    // Parameters the signal never gave take their defaults. Bits of a
    // parameter that no bitfield sends are 0, or what the checks need where
    // only they carry them (G.I.4DTV sends D's third bit in its checks
    // alone): the first values of those bits that satisfy every check.
    Environment& env = env_;
    for (size_t n = 0; n < known_before.size(); ++n) {
        if (known_before[n]) env.copy_from(before_ending, int(n));
    }
    struct Unsent {
        int name;
        uint64_t value, mask;
    };
    std::vector<Unsent> unsent;
    int unsent_bits = 0;
    for (const ParameterSpec& spec : plan_.irp.parameters) {
        if (env.known(spec.name)) continue;
        const uint64_t known = env.known_bits(spec.name);
        if (known != 0) {
            int bits = 0;
            while (bits < 64 && (spec.max >> bits) != 0) ++bits;
            const uint64_t missing = low_mask(bits) & ~known;
            unsent.push_back({spec.name, uint64_t(env.raw(spec.name)) & known, missing});
            for (uint64_t m = missing; m != 0; m &= m - 1) ++unsent_bits;
            env.set(spec.name, int64_t(uint64_t(env.raw(spec.name)) & known));
            continue;
        }
        int64_t v;
        if (spec.default_node >= 0 && plan_.irp.pool.evaluate(spec.default_node, env, v)) {
            env.set(spec.name, v);
        }
    }
    // Few enough to try them all.
    constexpr int MAX_UNSENT_BITS = 12;
    if (!deferred_.empty() && unsent_bits > 0 && unsent_bits <= MAX_UNSENT_BITS &&
        !constraints_hold()) {
        for (uint64_t pick = 1; pick < (uint64_t(1) << unsent_bits); ++pick) {
            uint64_t rest = pick;
            for (const Unsent& u : unsent) {
                uint64_t value = u.value;
                for (uint64_t m = u.mask; m != 0; m &= m - 1) {
                    if (rest & 1) value |= m & (~m + 1);
                    rest >>= 1;
                }
                env.set(u.name, int64_t(value));
            }
            if (constraints_hold()) break;
        }
    }
    if (!check_deferred(true)) return false;
    out = Reading{};
    for (const ParameterSpec& spec : plan_.irp.parameters) {
        if (!env.known(spec.name)) continue;
        const int64_t v = env.raw(spec.name);
        if (v < 0 || uint64_t(v) < spec.min || uint64_t(v) > spec.max) return false;
        out.parameters.push_back({plan_.irp.pool.name(spec.name), v});
    }
    out.parts = parts;
    out.first_run = parts.front().first_run;
    out.last_run = parts.back().last_run;
    out.repeats = end.repeats;
    out.deviation = end.state.deviation;
    return true;
}

bool decode_at(const Decodable& protocol, const std::vector<uint32_t>& durations, size_t start,
               DecodeCache* cache, Reading& out) {
    if (protocol.plan == nullptr || !protocol.plan->decodable) return false;
    Reader reader(protocol, durations, start, cache);
    return reader.read(out);
}

namespace {

// The least and most time from the last mark of `program` (its stream's
// start or last extent) to its end, and its final gap's least duration:
// worked out where every duration is fixed.
struct Span {
    double least = 0, most = 0;
};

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
                    trailing = std::min(trailing, entry.empty() || entry.back() > 0
                                                      ? -1.0
                                                      : -entry.back());
                }
                for (Span& m : marks) {
                    m.least += least * std::max(0, in.symbols);
                    m.most += most * std::max(0, in.symbols);
                }
                (void)trailing;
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

}  // namespace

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
