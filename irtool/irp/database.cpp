#include "irtool/irp/database.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "irtool/irp/notation.h"

namespace irp {

namespace {

void append(std::string& key, double d) {
    char bytes[sizeof d];
    std::memcpy(bytes, &d, sizeof d);
    key.append(bytes, sizeof d);
}

// What reading a program's runs depends on, and nothing else: two
// protocols whose programs give the same key read the same runs the same
// way, whatever their bitfields mean. Bitfields in a row through one
// bitspec are one string of symbols.
std::string structure_key(const Plan& plan, const Program& p, const Tolerance& t) {
    std::string key;
    append(key, t.relative);
    append(key, t.absolute_us);
    int run_bitspec = -1;
    std::string run_symbols;  // per symbol: 0 for any, a fixed one's value + 1
    uint8_t run_follow = 0;
    auto close_run = [&]() {
        if (run_bitspec < 0) return;
        key += 'B';
        const CompiledBitspec& b = plan.bitspecs[size_t(run_bitspec)];
        key += char(b.durations.size());
        for (const std::vector<double>& entry : b.durations) {
            key += char(entry.size());
            for (double d : entry) append(key, d);
        }
        append(key, double(run_symbols.size()));
        key += run_symbols;
        key += char(run_follow);
        run_bitspec = -1;
        run_symbols.clear();
    };
    // A stream begun where the program begins, or ended where it ends, marks
    // no other time than the program's own start.
    size_t from = 0, to = p.code.size();
    while (from < to && p.code[from].code == Code::begin) ++from;
    while (to > from && p.code[to - 1].code == Code::end) --to;
    for (size_t i = from; i < to; ++i) {
        const Instruction& in = p.code[i];
        if (in.code == Code::assign) continue;
        if (in.code == Code::bits) {
            if (in.bitspec != run_bitspec) close_run();
            run_bitspec = in.bitspec;
            for (int j = 0; j < in.symbols; ++j) {
                run_symbols += in.fixed.empty() ? char(0) : char(in.fixed[size_t(j)] + 1);
            }
            run_follow = in.follow;
            continue;
        }
        close_run();
        key += char('0' + int(in.code));
        if (in.code == Code::flash || in.code == Code::gap || in.code == Code::extent) {
            append(key, in.us);
            key += char(in.follow);
        }
    }
    close_run();
    return key;
}

}  // namespace

bool Database::load(const std::string& text, const std::string& file_name, std::string& why) {
    protocols_.clear();
    prefilter_ = Prefilter{};
    std::vector<ProtocolEntry> entries;
    if (!read_protocol_file(text, file_name, entries, why)) return false;
    std::map<std::string, int> shared;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto p = std::make_unique<Protocol>();
        p->index = i;
        p->entry = std::move(entries[i]);
        const ProtocolEntry& e = p->entry;
        auto fail = [&](size_t line, const std::string& what) {
            why = file_name + ":" + std::to_string(line) + ": protocol " + e.name + ": " + what;
            return false;
        };
        Irp irp;
        std::string reason;
        if (!parse_irp(e.irp, irp, reason)) return fail(e.line, reason);
        if (!compile(std::move(irp), p->plan, reason)) return fail(e.line, reason);
        Tolerance& t = p->decodable.tolerance;
        if (e.relative_tolerance) t.relative = *e.relative_tolerance;
        if (e.absolute_tolerance) t.absolute_us = *e.absolute_tolerance;
        if (e.frequency_tolerance) t.frequency_hz = *e.frequency_tolerance;
        if (e.minimum_leadout) t.minimum_leadout_us = *e.minimum_leadout;
        t.carrier_required = e.carrier_required;
        p->decodable.plan = &p->plan;
        p->decodable.reject_repeatless = e.reject_repeatless;
        p->decodable.lead_in_us = lead_in_of(p->plan, t);
        p->decodable.most_first_marks = most_first_marks(p->plan);
        const Program* programs[5] = {&p->plan.prefix, &p->plan.copies[0], &p->plan.copies[1],
                                      &p->plan.copies[2], &p->plan.suffix};
        for (int k = 0; k < 5; ++k) {
            if (!programs[k]->constant || !programs[k]->present) continue;
            const std::string key = structure_key(p->plan, *programs[k], t);
            const auto found = shared.emplace(key, int(shared.size())).first;
            p->decodable.shared[k] = found->second;
        }
        for (const KernelLine& line : e.kernel) {
            KernelLayout layout;
            if (!compile_kernel_line(line, p->plan, layout, reason)) return fail(line.line, reason);
            p->kernel.push_back(std::move(layout));
        }
        protocols_.push_back(std::move(p));
    }
    for (auto& p : protocols_) {
        for (const Preference& preference : p->entry.prefer_over) {
            auto fail = [&](const std::string& what) {
                why = file_name + ":" + std::to_string(preference.line) + ": protocol " +
                      p->entry.name + ": prefer-over " + preference.protocol + ": " + what;
                return false;
            };
            const Protocol* other = find(preference.protocol);
            if (other == nullptr) return fail("no such protocol");
            PreferredOver over;
            over.protocol = other->index;
            std::string reason;
            if (!preference.condition.empty()) {
                if (!parse_expression(preference.condition, p->conditions, over.condition,
                                      reason)) {
                    return fail(reason);
                }
                std::vector<int> names;
                p->conditions.names_in(over.condition, names);
                for (int n : names) {
                    const int mine = p->plan.irp.pool.find_name(p->conditions.name(n));
                    if (mine < 0 || p->plan.irp.parameter(mine) == nullptr) {
                        return fail("'" + p->conditions.name(n) + "' is no parameter");
                    }
                }
            }
            p->preferred_over.push_back(over);
        }
        if (p->plan.decodable) {
            prefilter_.add(p->index, p->decodable, first_runs(p->plan),
                           fixed_frame(p->plan, p->decodable.tolerance));
        }
    }
    return true;
}

const Protocol* Database::find(const std::string& name) const {
    for (const auto& p : protocols_) {
        if (p->entry.name == name) return p.get();
        for (const std::string& alias : p->entry.aliases) {
            if (alias == name) return p.get();
        }
    }
    for (const auto& p : protocols_) {
        if (same_name(p->entry.name, name)) return p.get();
    }
    for (const auto& p : protocols_) {
        for (const std::string& alias : p->entry.aliases) {
            if (same_name(alias, name)) return p.get();
        }
    }
    return nullptr;
}

void Database::candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                          std::vector<size_t>& out) const {
    prefilter_.candidates(durations, carrier_hz, start, out);
}

std::vector<Match> Database::read_at(const std::vector<uint32_t>& durations, double carrier_hz,
                                     size_t start, DecodeCache& cache,
                                     const std::vector<bool>* only) const {
    std::vector<Match> matches;
    std::vector<size_t>& candidates = cache.candidates;
    prefilter_.candidates(durations, carrier_hz, start, candidates);
    cache.clear();
    Reading reading;
    for (size_t index : candidates) {
        if (only != nullptr && !(*only)[index]) continue;
        const Protocol& p = *protocols_[index];
        if (decode_at(p.decodable, durations, start, &cache, reading)) {
            if (matches.empty()) matches.reserve(candidates.size());
            matches.push_back(Match{&p, std::move(reading)});
            reading = Reading{};
        }
    }
    if (matches.size() < 2) return matches;
    // How far a protocol's carrier is from the signal's (an unmodulated
    // protocol's is 0); nothing tells them apart where the signal gives none.
    struct Key {
        size_t last_run;
        bool dominated;
        double carrier_off, deviation;
        size_t index, match;
    };
    std::vector<Key> keys(matches.size());
    for (size_t a = 0; a < matches.size(); ++a) {
        const Match& m = matches[a];
        bool dominated = false;
        for (size_t b = 0; b < matches.size() && !dominated; ++b) {
            dominated =
                a != b && m.reading.last_run == matches[b].reading.last_run &&
                matches[b].protocol->preferred_to(*m.protocol, matches[b].reading.parameters);
        }
        const double off = carrier_hz <= 0
                               ? 0.0
                               : std::fabs(m.protocol->plan.irp.general.frequency_hz - carrier_hz);
        keys[a] =
            Key{m.reading.last_run, dominated, off, m.reading.deviation, m.protocol->index, a};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.last_run != b.last_run) return a.last_run > b.last_run;
        if (a.dominated != b.dominated) return b.dominated;
        if (a.carrier_off != b.carrier_off) return a.carrier_off < b.carrier_off;
        if (a.deviation != b.deviation) return a.deviation < b.deviation;
        return a.index < b.index;
    });
    std::vector<Match> sorted;
    sorted.reserve(matches.size());
    for (const Key& k : keys) sorted.push_back(std::move(matches[k.match]));
    return sorted;
}

std::vector<Frame> Database::identify(const std::vector<uint32_t>& durations,
                                      double carrier_hz) const {
    std::vector<Frame> frames;
    DecodeCache cache;
    size_t i = 0;
    while (i < durations.size()) {
        std::vector<Match> matches = read_at(durations, carrier_hz, i, cache);
        if (matches.empty()) {
            i += 2;
            continue;
        }
        Frame frame;
        frame.best = std::move(matches.front());
        for (size_t k = 1; k < matches.size(); ++k)
            frame.alternatives.push_back(std::move(matches[k]));
        i = frame.best.reading.last_run + 2;
        frames.push_back(std::move(frame));
    }
    return frames;
}

bool Protocol::preferred_to(const Protocol& other,
                            const std::vector<NamedValue>& parameters) const {
    for (const PreferredOver& over : preferred_over) {
        if (over.protocol != other.index) continue;
        if (over.condition < 0) return true;
        NamedValues values(conditions, parameters);
        int64_t holds;
        if (conditions.evaluate(over.condition, values, holds) && holds != 0) return true;
    }
    return false;
}

std::string match_text(const Match& match) {
    std::string out = match.protocol->entry.name;
    for (size_t i = 0; i < match.reading.parameters.size(); ++i) {
        const NamedValue& p = match.reading.parameters[i];
        out += (i == 0 ? " " : ",") + p.name + "=" + std::to_string(p.value);
    }
    return out;
}

}  // namespace irp
