// A reading of one protocol from one start: its intro, its repeats and
// its ending read part by part, the last copy whose lead-out holds ending
// it, and the parameters it gives.
#include <algorithm>
#include <cmath>

#include "irtool/irp/reader.h"

namespace irp {

DecodeCache::DecodeCache() : store_(new Store) {
    // Room for what reading a frame of the field's protocols takes, so that
    // the buffers seldom grow.
    store_->entries.reserve(32);
    store_->pool.reserve(1024);
    store_->tape.resize(256);
    store_->checkpoints.reserve(16);
    store_->parts.reserve(16);
    candidates.reserve(64);
}
DecodeCache::~DecodeCache() { delete store_; }
void DecodeCache::clear() {
    store_->entries.clear();
    store_->pool.clear();
}

namespace decoding {

bool Reader::segment(const Program& program, int part, Cursor& c, bool alone) {
    if (!program.present) return false;
    Outcome out;
    if (!structure(program, p_.shared[part], p_.loose[part], c, out)) return false;
    // A copy that nothing read before can end a reading without, and whose
    // runs fit no other way: where the run after its lead-out is too short
    // for anything to follow it or for the reading to end there, no reading
    // comes of it, whatever its bits mean (iMON's frame ends inside NEC's).
    if (alone && out.unique && out.end.pending.sign < 0 && out.end.pos + 1 < d_.size()) {
        const double gap = out.end.pending.us;
        if (d_[out.end.pos] < std::min(gap - tolerance(gap), tol_.minimum_leadout_us)) {
            return false;
        }
    }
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
        const bool ok = structure(program, -1, -1, c, out);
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
    if (!plan_.prefix.code.empty() && !segment(plan_.prefix, 0, c, true)) return false;
    if (plan_.repeating && plan_.intro_copies > 0 && plan_.copies[0].present) {
        for (int n = 0; n < plan_.intro_copies; ++n) {
            if (!segment(plan_.copies[0], 1, c, true)) return false;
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
            if (!segment(plan_.copies[1], 2, t, checkpoints.empty()) || !sent(c, t)) break;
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
            ended = segment(plan_.copies[2], 3, t);
        }
        if (ended && !plan_.suffix.code.empty()) ended = segment(plan_.suffix, 4, t);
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

}  // namespace decoding

bool decode_at(const Decodable& protocol, const std::vector<uint32_t>& durations, size_t start,
               DecodeCache* cache, Reading& out) {
    if (protocol.plan == nullptr || !protocol.plan->decodable) return false;
    if (!protocol.least.fits(durations, start)) return false;
    if (cache == nullptr) {
        DecodeCache own;
        decoding::Reader reader(protocol, durations, start, own.store(), false);
        return reader.read(out);
    }
    decoding::Reader reader(protocol, durations, start, cache->store(), true);
    return reader.read(out);
}

}  // namespace irp
