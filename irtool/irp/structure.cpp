// Reading runs against a program: durations compared with the signal's
// runs within tolerance, bitspec entries tried in order of fit, reads
// shared between protocols of one structure.
#include <algorithm>
#include <cmath>

#include "irtool/irp/reader.h"

namespace irp {

namespace decoding {

bool Reader::flush(Cursor& c) {
    const Pending p = c.pending;
    c.pending = NOTHING_PENDING;
    if (p.sign == 0) return true;
    const bool mark = p.sign > 0;
    if (mark != (c.pos % 2 == 0)) {
        // A gap where the reading's first mark is due: the gap before it.
        if (mark || !c.lead_in) return false;
        c.lead_in = false;
        return start_ == 0 || double(d_[start_ - 1]) >= p.us - run_tolerance(p.us);
    }
    if (c.pos >= d_.size()) return false;
    const double measured = d_[c.pos];
    const double tolerated = run_tolerance(p.us);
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
        double(d_[c.pos]) < c.pending.us - run_tolerance(c.pending.us)) {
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
        rivalled_ = true;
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
            // Whether two entries may fit one symbol's runs: then every entry
            // is looked at, else the first that fits is the one.
            windows_overlap_ = false;
            for (size_t a = 0; a < b.durations.size(); ++a) {
                for (size_t e = a + 1; e < b.durations.size(); ++e) {
                    const PairWindow &x = windows_[a], &y = windows_[e];
                    if (x.mark_low <= y.mark_high && y.mark_low <= x.mark_high &&
                        x.gap_low <= y.gap_high && y.gap_low <= x.gap_high) {
                        windows_overlap_ = true;
                    }
                }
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
        if (c.pending.sign == 0 && c.pos % 2 == 0) {
            // The loop's values kept at hand, written back as it ends.
            size_t pos = c.pos;
            double elapsed = c.elapsed, deviation = c.deviation;
            int sym = f.sym;
            uint8_t* tape = s.depth == 0 ? store_.tape.data() + s.tape : nullptr;
            const bool unique = !windows_overlap_;
            bool fits = true;
            while (sym < last_own && pos + 1 < size) {
                const size_t from = fixed ? in.fixed[size_t(sym)] : 0;
                const size_t to = fixed ? from + 1 : entries;
                const double mark = runs[pos], gap = runs[pos + 1];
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
                    if (unique) break;
                }
                if (found == -1) {
                    fits = false;
                    break;
                }
                if (found == -2) break;
                const double m = windows_[found].mark, g = windows_[found].gap;
                pos += 2;
                elapsed += m + g;
                // The deviation, divided out only where it grows.
                const double off_mark = std::fabs(mark - m), off_gap = std::fabs(gap - g);
                if (off_mark > deviation * m) deviation = off_mark / m;
                if (off_gap > deviation * g) deviation = off_gap / g;
                if (tape != nullptr) *tape++ = uint8_t(found);
                ++sym;
            }
            if (pos != c.pos) c.lead_in = false;
            if (tape != nullptr) s.tape += size_t(sym - f.sym);
            c.pos = pos;
            c.elapsed = elapsed;
            c.deviation = deviation;
            f.sym = sym;
            if (!fits) return false;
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
        if (count > 0) rivalled_ = true;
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

// Whether the symbols that `program`'s fixed bitfields send are those in
// `symbols`, a read of the program's runs in order.
bool Reader::fixed_symbols_match(const Program& program, const uint8_t* symbols) const {
    size_t at = 0;
    for (const Instruction& in : program.code) {
        if (in.code != Code::bits) continue;
        for (size_t j = 0; j < in.fixed.size(); ++j) {
            if (symbols[at + j] != in.fixed[j]) return false;
        }
        at += size_t(in.symbols);
    }
    return true;
}

bool Reader::structure(const Program& program, int key, int loose, const Cursor& from,
                       Outcome& out) {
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
        // A read of these runs with any symbols where this program sends
        // fixed ones (Roku's frame, NEC's): where no symbol had a rival, this
        // program reads the runs the same way if its fixed symbols are the
        // ones read, and not at all if they are not.
        for (const DecodeCache::Store::Entry& e : store_.entries) {
            if (loose < 0 || loose == key || e.key != loose || !e.unrivalled ||
                !same(e.from, from)) {
                continue;
            }
            const bool ok = e.ok && fixed_symbols_match(program, store_.pool.data() + e.symbols_at);
            DecodeCache::Store::Entry mine = e;
            mine.key = key;
            mine.ok = ok;
            store_.entries.push_back(mine);
            if (ok) {
                out.end = e.end;
                out.symbols = store_.pool.data() + e.symbols_at;
                out.count = e.count;
                out.unique = e.unique;
            }
            return ok;
        }
    }
    State t;
    t.c = from;
    t.c.elapsed = 0;
    t.c.deviation = 0;
    t.frames[0] = Frame{&program, 0, -1, 0};
    branches_ = 0;
    rivalled_ = false;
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
        store_.entries.push_back(
            {key, from, ok, out.end, at, ok ? t.tape : 0, out.unique, !rivalled_});
    }
    return ok;
}

}  // namespace decoding

}  // namespace irp
