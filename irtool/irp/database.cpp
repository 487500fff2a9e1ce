/*
 * Keeps a set of protocols, compiles them into plans and finds their frames in a list of run
 * durations. Protocols loaded from text are compiled at once; a prepared file supplies names and
 * prefilter tables, and its protocols are read and compiled when first needed. That later work is
 * done under compiling_, while state_ records how far each protocol has come. To identify a
 * signal, the prefilter picks candidates at a start, the decoder tries them, and the readings are
 * sorted best first before the walk goes on after the best one.
 */
#include "irtool/irp/database.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "irtool/irp/notation.h"
#include "irtool/irp/prepared.h"

namespace irp {

namespace {

// Adds the raw bytes of the number, so two values that differ only in their last digits still give
// different keys.
void append(std::string& key, double d) {
    char bytes[sizeof d];
    std::memcpy(bytes, &d, sizeof d);
    key.append(bytes, sizeof d);
}

// What reading a program's runs depends on, and nothing else: two
// protocols whose programs give the same key read the same runs the same
// way, whatever their bitfields mean. Bitfields in a row through one
// bitspec are one string of symbols; `any_symbols` leaves out which
// symbols fixed bitfields send.
std::string structure_key(const Plan& plan, const Program& p, const Tolerance& t,
                          bool any_symbols) {
    std::string key;
    key.reserve(256);
    append(key, t.relative);
    append(key, t.absolute_us);
    int run_bitspec = -1;
    std::string run_symbols;  // per symbol: 0 for any, a fixed one's value + 1
    uint8_t run_follow = 0;
    // Writes out the bitfields gathered so far as one string, with counts before the variable
    // parts so that neighbouring parts cannot be confused. Does nothing when no string is open.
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
        // An assignment takes no time in the signal. It is passed over without closing the string,
        // so the bitfields on either side of it still join.
        if (in.code == Code::assign) continue;
        if (in.code == Code::bits) {
            // Only a change of bitspec starts a new string: two 4-bit fields in a row through one
            // bitspec give the same key as a single 8-bit field.
            if (in.bitspec != run_bitspec) close_run();
            run_bitspec = in.bitspec;
            for (int j = 0; j < in.symbols; ++j) {
                run_symbols +=
                    in.fixed.empty() || any_symbols ? char(0) : char(in.fixed[size_t(j)] + 1);
            }
            run_follow = in.follow;
            continue;
        }
        // The pending string must be written before this instruction, or the key would lose the
        // order in which they come.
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

Database::Database() = default;
Database::~Database() = default;

// Goes through the assignment because the atomic flag and the mutex have no move of their own.
Database::Database(Database&& other) noexcept { *this = std::move(other); }

// The mutex stays behind and nothing is locked, so no other thread may be using either database.
// The protocols are held by pointer and keep their addresses, so a Match made earlier still points
// to its protocol.
Database& Database::operator=(Database&& other) noexcept {
    if (this == &other) return *this;
    file_name_ = std::move(other.file_name_);
    added_files_ = std::move(other.added_files_);
    prepared_ = other.prepared_;
    protocols_ = std::move(other.protocols_);
    prepared_bounds_ = other.prepared_bounds_;
    prepared_count_ = other.prepared_count_;
    bounds_ = std::move(other.bounds_);
    bounds_made_.store(other.bounds_made_.load());
    names_ = std::move(other.names_);
    aliases_ = std::move(other.aliases_);
    prefilter_ = std::move(other.prefilter_);
    state_ = std::move(other.state_);
    shared_ = std::move(other.shared_);
    // The prepared pointers, the count and the flag were copied, not moved. Without this, `other`
    // would go on referring to the prepared file with its protocols gone.
    other.clear();
    return *this;
}

// Destroys the protocols, so a Match or Frame obtained before must not be used afterwards. The
// file name is left for the caller to set, as both loads do.
void Database::clear() {
    added_files_.clear();
    protocols_.clear();
    names_.clear();
    aliases_.clear();
    prefilter_ = Prefilter{};
    shared_.clear();
    prepared_ = nullptr;
    prepared_bounds_ = nullptr;
    prepared_count_ = 0;
    bounds_.clear();
    bounds_made_.store(false);
    state_.reset();
}

// Names and aliases of the protocols as their entries have them.
void Database::name_protocols() {
    names_.clear();
    aliases_.clear();
    // The names are kept apart from the entries so that find_index can search a prepared file
    // whose protocols have not been read yet.
    for (const auto& p : protocols_) {
        names_.push_back(p->entry.name);
        for (const std::string& alias : p->entry.aliases) aliases_.push_back({p->index, alias});
    }
}

// Compiles p.entry into its plan, decoding data and kernel layouts. Although const, it adds to
// shared_, so it must run either under compiling_ or while no other thread uses the database. A
// failure may leave `p` partly filled.
bool Database::build(Protocol& p, std::string& why) const {
    const ProtocolEntry& e = p.entry;
    auto fail = [&](size_t line, const std::string& what) {
        why = file_of(p.index) + ":" + std::to_string(line) + ": protocol " + e.name + ": " + what;
        return false;
    };
    Irp irp;
    std::string reason;
    if (!parse_irp(e.irp, irp, reason)) return fail(e.line, reason);
    if (!compile(std::move(irp), p.plan, reason)) return fail(e.line, reason);
    // The tolerances must be settled before the lead-in, the least reading and the structure keys,
    // which are all worked out from them. One that the entry does not give keeps its default.
    Tolerance& t = p.decodable.tolerance;
    if (e.relative_tolerance) t.relative = *e.relative_tolerance;
    if (e.absolute_tolerance) t.absolute_us = *e.absolute_tolerance;
    if (e.frequency_tolerance) t.frequency_hz = *e.frequency_tolerance;
    if (e.minimum_leadout) t.minimum_leadout_us = *e.minimum_leadout;
    t.carrier_required = e.carrier_required;
    // Points into the same Protocol object, which therefore must not be moved or copied once
    // built; protocols_ holds pointers for this reason.
    p.decodable.plan = &p.plan;
    p.decodable.reject_repeatless = e.reject_repeatless;
    p.decodable.lead_in_us = lead_in_of(p.plan, t);
    p.decodable.least = least_reading(p.plan, t, e.reject_repeatless);
    p.decodable.most_first_marks = most_first_marks(p.plan);
    // The position here is the index into `shared` and `loose`: 0 for the prefix, 1 to 3 for the
    // copies, 4 for the suffix.
    const Program* programs[5] = {&p.plan.prefix, &p.plan.copies[0], &p.plan.copies[1],
                                  &p.plan.copies[2], &p.plan.suffix};
    for (int k = 0; k < 5; ++k) {
        if (!programs[k]->constant || !programs[k]->present) continue;
        const std::string key = structure_key(p.plan, *programs[k], t, false);
        // A key seen before keeps its number; a new one takes the size of the map before it is
        // added, so numbers run 0, 1, 2 and so on.
        const auto found = shared_.emplace(key, int(shared_.size())).first;
        p.decodable.shared[k] = found->second;
        bool fixed = false;
        for (const Instruction& in : programs[k]->code) fixed = fixed || !in.fixed.empty();
        p.decodable.loose[k] = p.decodable.shared[k];
        // Strict and loose keys share one map. A program sending eight fixed bits has its own
        // strict number, but its loose number is the one that a program with eight free bits,
        // otherwise alike, gets for both. Without fixed bitfields the two keys would be equal, so
        // the number is reused.
        if (fixed) {
            const std::string loose = structure_key(p.plan, *programs[k], t, true);
            p.decodable.loose[k] = shared_.emplace(loose, int(shared_.size())).first->second;
        }
    }
    for (const KernelLine& line : e.kernel) {
        KernelLayout layout;
        if (!compile_kernel_line(line, p.plan, layout, reason)) return fail(line.line, reason);
        p.kernel.push_back(std::move(layout));
    }
    return true;
}

// Turns the names in prefer-over into indexes and parses their conditions. It needs the names of
// all protocols and the plan of `p`, so build comes first.
bool Database::prefer(Protocol& p, std::string& why) const {
    for (const Preference& preference : p.entry.prefer_over) {
        auto fail = [&](const std::string& what) {
            why = file_of(p.index) + ":" + std::to_string(preference.line) + ": protocol " +
                  p.entry.name + ": prefer-over " + preference.protocol + ": " + what;
            return false;
        };
        const size_t other = find_index(preference.protocol);
        if (other == size()) return fail("no such protocol");
        PreferredOver over;
        over.protocol = other;
        std::string reason;
        if (!preference.condition.empty()) {
            if (!parse_expression(preference.condition, p.conditions, over.condition, reason)) {
                return fail(reason);
            }
            std::vector<int> names;
            p.conditions.names_in(over.condition, names);
            for (int n : names) {
                // The condition has its own pool of names, whose numbers mean nothing in the
                // plan's pool, so the parameter is looked up by its text.
                const int mine = p.plan.irp.pool.find_name(p.conditions.name(n));
                if (mine < 0 || p.plan.irp.parameter(mine) == nullptr) {
                    return fail("'" + p.conditions.name(n) + "' is no parameter");
                }
            }
        }
        p.preferred_over.push_back(over);
    }
    return true;
}

bool Database::load(const std::string& text, const std::string& file_name, std::string& why) {
    clear();
    file_name_ = file_name;
    std::vector<ProtocolEntry> entries;
    if (!read_protocol_file(text, file_name, entries, why)) return false;
    protocols_.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        auto p = std::make_unique<Protocol>();
        p->index = i;
        p->entry = std::move(entries[i]);
        protocols_.push_back(std::move(p));
    }
    name_protocols();
    // Atomics cannot be moved as a growing vector would need, so the array is made once at its
    // full size.
    state_.reset(new std::atomic<uint8_t>[protocols_.size()]);
    for (size_t i = 0; i < protocols_.size(); ++i) {
        if (!build(*protocols_[i], why)) {
            // What was compiled before the fault stays, as it was read.
            protocols_.resize(i);
            name_protocols();
            return false;
        }
        state_[i].store(COMPILED);
    }
    prefilter_.reserve(protocols_.size());
    for (auto& p : protocols_) {
        if (!prefer(*p, why)) return false;
        // A protocol that cannot be decoded can still be found by name, but never becomes a
        // candidate.
        if (p->plan.decodable) {
            prefilter_.add(p->index, p->decodable, first_runs(p->plan),
                           fixed_frame(p->plan, p->decodable.tolerance));
        }
    }
    return true;
}

// Keeps pointers into `file`, which must outlive its use here. The slots of protocols_ stay null
// until with_entry fills them, so they must not be read directly while their state is 0.
void Database::load(const PreparedFile& file) {
    clear();
    file_name_ = file.file_name;
    prepared_ = &file;
    prepared_bounds_ = file.bounds;
    prepared_count_ = file.count;
    protocols_.resize(file.count);
    names_.reserve(file.count);
    for (size_t i = 0; i < file.count; ++i) {
        const PreparedProtocol& p = file.protocols[i];
        names_.push_back(p.name);
        for (size_t k = 0; k < p.alias_count; ++k) aliases_.push_back({i, p.aliases[k]});
    }
    prefilter_.use(file.windows, file.filtered, file.count);
    state_.reset(new std::atomic<uint8_t>[file.count]);
    for (size_t i = 0; i < file.count; ++i) state_[i].store(0);
}

// The caller must hold compiling_. The slots are filled under that lock, which is why relaxed
// loads are enough here.
Protocol& Database::with_entry(size_t index) const {
    if (state_[index].load(std::memory_order_relaxed) == 0) {
        auto p = std::make_unique<Protocol>();
        p->index = index;
        // The build read the prepared file whole with this same code, so
        // this cannot fail; were it to, the protocol would read nothing.
        const PreparedProtocol& prepared = prepared_->protocols[index];
        std::string why;
        if (!read_protocol_entry(std::string_view(prepared_->text, prepared_->size), prepared.at,
                                 prepared.line, file_name_, p->entry, why) ||
            p->entry.name != prepared.name) {
            p->entry.name = prepared.name;
            p->plan.decodable = false;
            p->plan.not_decodable = why;
            state_[index].store(COMPILED, std::memory_order_release);
        }
        protocols_[index] = std::move(p);
        if (state_[index].load(std::memory_order_relaxed) == 0) {
            // Stored with release after the slot is filled, so a thread that sees ENTRY in entry()
            // without the lock also sees the protocol.
            state_[index].store(ENTRY, std::memory_order_release);
        }
    }
    return *protocols_[index];
}

// Reads the entry if need be but does not compile it. The reference survives a later compile,
// which fills in the same object.
const ProtocolEntry& Database::entry(size_t index) const {
    if (state_[index].load(std::memory_order_acquire) >= ENTRY) return protocols_[index]->entry;
    std::lock_guard<std::mutex> lock(compiling_);
    return with_entry(index).entry;
}

void Database::make_bounds() const {
    std::lock_guard<std::mutex> lock(compiling_);
    // Another thread may have made the bounds while this one waited for the lock.
    if (bounds_made_.load(std::memory_order_relaxed)) return;
    // These protocols were compiled as they were loaded or added.
    bounds_.clear();
    // Protocols of a prepared file have their bounds in prepared_bounds_, so this list begins
    // after them: with 100 prepared protocols, bounds_[0] belongs to protocol 100.
    for (size_t i = prepared_count_; i < size(); ++i) {
        bounds_.push_back(irp::run_bounds(protocols_[i]->plan));
    }
    bounds_made_.store(true, std::memory_order_release);
}

// A thread that waited for the lock finds COMPILED and does no work again. The mutex is not
// recursive, so nothing called from here may take it; prefer manages with find_index, which
// searches only the names and aliases.
const Protocol& Database::compile_now(size_t index) const {
    std::lock_guard<std::mutex> lock(compiling_);
    Protocol& p = with_entry(index);
    if (state_[index].load(std::memory_order_relaxed) != COMPILED) {
        // As above: the build compiled every protocol of the file.
        std::string why;
        if (!build(p, why) || !prefer(p, why)) {
            p.plan.decodable = false;
            p.plan.not_decodable = why;
        }
        // Set after a failure too: the protocol is then marked not decodable and is not tried
        // again.
        state_[index].store(COMPILED, std::memory_order_release);
    }
    return p;
}

size_t Database::find_index(const std::string& name) const {
    // A name or an alias as written, whichever protocol comes first.
    size_t found = size();
    for (size_t i = 0; i < names_.size() && i < found; ++i) {
        if (names_[i] == name) found = i;
    }
    // An alias wins only with a lower index: if protocol 5 has the name and protocol 3 has it as
    // an alias, the result is 3.
    for (const auto& alias : aliases_) {
        if (alias.first < found && alias.second == name) found = alias.first;
    }
    if (found < size()) return found;
    // With no exact match, the looser comparison takes names before aliases, whatever their
    // indexes. The result size() means that nothing was found.
    for (size_t i = 0; i < names_.size(); ++i) {
        if (same_name(names_[i], name)) return i;
    }
    for (const auto& alias : aliases_) {
        if (same_name(alias.second, name)) return alias.first;
    }
    return size();
}

const Protocol* Database::find(const std::string& name) const {
    const size_t index = find_index(name);
    return index < size() ? &compiled(index) : nullptr;
}

void Database::candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                          std::vector<size_t>& out) const {
    prefilter_.candidates(durations, carrier_hz, start, out);
}

// Gives the readings that begin at run `start`, best first, or none. `only`, when given, is
// indexed by protocol and must cover every candidate.
std::vector<Match> Database::read_at(const std::vector<uint32_t>& durations, double carrier_hz,
                                     size_t start, DecodeCache& cache,
                                     const std::vector<bool>* only) const {
    std::vector<size_t>& candidates = cache.candidates;
    prefilter_.candidates(durations, carrier_hz, start, candidates);
    // `candidates` lives inside the cache and is read below, so clear() must leave that list
    // alone.
    cache.clear();
    // The readings gathered where they are kept from one start to the next,
    // then moved to a list of their own size.
    static thread_local std::vector<Match> found;
    found.clear();
    Reading reading;
    for (size_t index : candidates) {
        if (only != nullptr && !(*only)[index]) continue;
        // Asked before compiled(), so a protocol that the signal has no room for is not compiled
        // just to be rejected.
        if (!prefilter_.holds_least(index, durations, start)) continue;
        const Protocol& p = compiled(index);
        if (decode_at(p.decodable, durations, start, &cache, reading)) {
            found.push_back(Match{&p, std::move(reading)});
            reading = Reading{};
        }
    }
    std::vector<Match> matches;
    if (found.empty()) return matches;
    matches.reserve(found.size());
    for (Match& m : found) matches.push_back(std::move(m));
    found.clear();
    if (matches.size() < 2) return matches;
    // How far a protocol's carrier is from the signal's (an unmodulated
    // protocol's is 0); nothing tells them apart where the signal gives none.
    struct Key {
        size_t last_run;
        bool dominated;
        double carrier_off, deviation;
        size_t index, match;
        bool placed;
    };
    static thread_local std::vector<Key> keys;
    keys.resize(matches.size());
    for (size_t a = 0; a < matches.size(); ++a) {
        const Match& m = matches[a];
        bool dominated = false;
        for (size_t b = 0; b < matches.size() && !dominated; ++b) {
            // A reading is dominated when another that ends at the same run comes from a protocol
            // preferred to it, judged by the parameters of that other reading.
            dominated =
                a != b && m.reading.last_run == matches[b].reading.last_run &&
                matches[b].protocol->preferred_to(*m.protocol, matches[b].reading.parameters);
        }
        const double off = carrier_hz <= 0
                               ? 0.0
                               : std::fabs(m.protocol->plan.irp.general.frequency_hz - carrier_hz);
        keys[a] = Key{m.reading.last_run, dominated, off,  m.reading.deviation,
                      m.protocol->index,  a,         false};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        // The reading that reaches furthest wins before anything else: one ending at run 66 beats
        // one ending at 64, even with a worse carrier or deviation. The index comes last, so equal
        // readings keep the order of the protocols.
        if (a.last_run != b.last_run) return a.last_run > b.last_run;
        if (a.dominated != b.dominated) return b.dominated;
        if (a.carrier_off != b.carrier_off) return a.carrier_off < b.carrier_off;
        if (a.deviation != b.deviation) return a.deviation < b.deviation;
        return a.index < b.index;
    });
    // The matches put in that order where they are: each cycle of the
    // permutation walked once.
    for (size_t a = 0; a < keys.size(); ++a) {
        if (keys[a].placed) continue;
        Match held = std::move(matches[a]);
        size_t to = a;
        for (;;) {
            keys[to].placed = true;
            // `match` tells where the reading for this place comes from. With 2, 0, 1 and a = 0,
            // reading 0 is held, place 0 takes reading 2, place 2 takes reading 1, and place 1
            // takes the held one.
            const size_t from = keys[to].match;
            if (from == a) break;
            matches[to] = std::move(matches[from]);
            to = from;
        }
        matches[to] = std::move(held);
    }
    return matches;
}

std::vector<Frame> Database::identify(const std::vector<uint32_t>& durations,
                                      double carrier_hz) const {
    std::vector<Frame> frames;
    // The buffers reading reuses, kept from one signal to the next.
    static thread_local DecodeCache cache;
    size_t i = 0;
    while (i < durations.size()) {
        std::vector<Match> matches = read_at(durations, carrier_hz, i, cache);
        if (matches.empty()) {
            // Steps over a mark and its space, so the next start is again a mark.
            i += 2;
            continue;
        }
        Frame frame;
        frame.best = std::move(matches.front());
        frame.alternatives.assign(std::make_move_iterator(matches.begin() + 1),
                                  std::make_move_iterator(matches.end()));
        // The search resumes after the best reading and the space that follows it: a last run of
        // 66 gives 68. The alternatives have no say in this, even if they end earlier.
        i = frame.best.reading.last_run + 2;
        frames.push_back(std::move(frame));
    }
    return frames;
}

// `parameters` are those of this protocol's own reading. Several preferences may name the same
// protocol, and one that holds is enough.
bool Protocol::preferred_to(const Protocol& other,
                            const std::vector<NamedValue>& parameters) const {
    for (const PreferredOver& over : preferred_over) {
        if (over.protocol != other.index) continue;
        if (over.condition < 0) return true;
        NamedValues values(conditions, parameters);
        int64_t holds;
        // A condition that cannot be evaluated counts as not holding.
        if (conditions.evaluate(over.condition, values, holds) && holds != 0) return true;
    }
    return false;
}

// Parameters follow the name after a blank, separated by commas, as in "name D=4,F=8"; without
// parameters the name stands alone.
std::string match_text(const Match& match) {
    std::string out = match.protocol->entry.name;
    for (size_t i = 0; i < match.reading.parameters.size(); ++i) {
        const NamedValue& p = match.reading.parameters[i];
        out += (i == 0 ? " " : ",") + p.name + "=" + std::to_string(p.value);
    }
    return out;
}

}  // namespace irp
