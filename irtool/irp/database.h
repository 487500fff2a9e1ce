// Every protocol of a protocol file, compiled once: found by name or alias,
// rendered, and read from a signal with the prefilter picking the few that
// may fit.
//
// Where several protocols read a signal from the same mark, the readings go
// in this order, the first being the one a report names:
//   1. the reading that explains more runs;
//   2. between readings of the same runs, one whose protocol the file
//      prefers over another's (prefer-over, where its condition holds for
//      the preferred reading's parameters) before that other;
//   3. the protocol whose carrier lies nearer the signal's, where the signal
//      gives one (an unmodulated protocol's is 0);
//   4. the closer fit (the smaller largest deviation of a run);
//   5. file order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "irtool/irp/decoder.h"
#include "irtool/irp/kernel_scancode.h"
#include "irtool/irp/prefilter.h"
#include "irtool/irp/program.h"
#include "irtool/irp/protocol_file.h"
#include "irtool/irp/run_bounds.h"

namespace irp {

// A preference compiled: the protocol this one is named before, and the
// condition on this one's parameters (-1: always).
struct PreferredOver {
    size_t protocol = 0;
    int condition = -1;
};

struct Protocol {
    size_t index = 0;  // in file order
    ProtocolEntry entry;
    Plan plan;
    Decodable decodable;
    std::vector<PreferredOver> preferred_over;
    Pool conditions;  // of the preferences
    std::vector<KernelLayout> kernel;

    // Whether this protocol's reading `parameters` is named before a reading
    // of `other` of the same runs.
    bool preferred_to(const Protocol& other, const std::vector<NamedValue>& parameters) const;
};

struct Match {
    const Protocol* protocol = nullptr;
    Reading reading;
};

// The preferred reading at a mark and the others there.
struct Frame {
    Match best;
    std::vector<Match> alternatives;
};

struct PreparedFile;

// An entry of a file that Database::add left out: a name it goes by (its
// name or an alias) is one a protocol already there goes by, compared
// without case.
struct LeftOut {
    size_t line = 0;    // of its `protocol` line
    std::string name;   // the entry's
    std::string taken;  // its name or alias that is taken, as it writes it
    size_t holder = 0;  // the protocol already there that goes by it
};

// A database may be read from several threads at once: the entries and
// protocols of a prepared file are read and compiled under a lock when
// first needed.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    // Moved whole, as long as no other thread reads either; the one moved
    // from is left empty.
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    // Compiles every entry of `text`; false with `why` ("protocols.irp:40:
    // protocol NEC1: at 12: expected ')'") when the file or a protocol in it
    // is wrong.
    bool load(const std::string& text, const std::string& file_name, std::string& why);
    // The file as the build prepared it (see prepared.h): the prefilter's
    // view of each protocol and the names taken as prepared, and each entry
    // read and compiled when first needed, so that loading costs next to
    // nothing. The file is used, not copied: it must last as long.
    void load(const PreparedFile& file);
    // The entries of a second file after those loaded, as load compiles
    // them, each protocol's messages naming its own file and lines; they
    // are read after the others where readings tie on everything else (file
    // order), and may prefer themselves over the others. An entry that goes
    // by a name taken (see LeftOut) is left out, and said in `left_out`.
    // False with `why`, as load, when the file or a protocol in it is
    // wrong: nothing of it is added then. Not while other threads read.
    bool add(const std::string& text, const std::string& file_name, std::vector<LeftOut>& left_out,
             std::string& why);
    // The file protocol `index` comes from, as its messages name it.
    const std::string& file_of(size_t index) const;

    size_t size() const { return protocols_.size(); }
    // Protocol `index`, compiled.
    const Protocol& protocol(size_t index) const { return compiled(index); }
    // Its entry alone, which needs no compiling (a list of the protocols).
    const ProtocolEntry& entry(size_t index) const;
    // The extremes of its runs, which need no compiling either: the
    // prepared file's; for protocols compiled at load or add (the user's),
    // worked out for all of them under the lock when first asked.
    const RunBounds& run_bounds(size_t index) const {
        if (index < prepared_count_) return prepared_bounds_[index];
        if (!bounds_made_.load(std::memory_order_acquire)) make_bounds();
        return bounds_[index - prepared_count_];
    }
    // A protocol by a name or alias as written, else by a name compared
    // without case, else by an alias compared without case; null when there
    // is none.
    const Protocol* find(const std::string& name) const;

    // Every reading of `durations` (microseconds, mark first) from mark
    // `start`, in the order above. `carrier_hz` 0: not known, not checked.
    // `only`, where given, holds by index the protocols to try.
    std::vector<Match> read_at(const std::vector<uint32_t>& durations, double carrier_hz,
                               size_t start, DecodeCache& cache,
                               const std::vector<bool>* only = nullptr) const;
    // The frames of a signal in order: from its first mark, the preferred
    // reading, then the next from the mark after it; marks that no protocol
    // reads are passed over.
    std::vector<Frame> identify(const std::vector<uint32_t>& durations, double carrier_hz) const;
    // The protocols the prefilter leaves at `start`.
    void candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                    std::vector<size_t>& out) const;
    const Prefilter& prefilter() const { return prefilter_; }

private:
    void clear();
    void name_protocols();
    // The index of the protocol `find` names; size() for none.
    size_t find_index(const std::string& name) const;
    // A protocol's plan, tolerance, sharing and kernel layouts from its
    // entry; its preferences, once every protocol has an entry. False with
    // `why` as load.
    bool build(Protocol& p, std::string& why) const;
    bool prefer(Protocol& p, std::string& why) const;
    const Protocol& compiled(size_t index) const {
        if (state_[index].load(std::memory_order_acquire) == COMPILED) return *protocols_[index];
        return compile_now(index);
    }
    // The same, the entry read and compiled under the lock where it is not yet.
    const Protocol& compile_now(size_t index) const;
    // Protocol `index` with its entry read; the lock held.
    Protocol& with_entry(size_t index) const;

    std::string file_name_;
    // The files add took, each with the index of its first protocol.
    std::vector<std::pair<size_t, std::string>> added_files_;
    // The prepared file the entries are read from; null: all read at load.
    const PreparedFile* prepared_ = nullptr;
    // By index; null until its entry is read.
    mutable std::vector<std::unique_ptr<Protocol>> protocols_;
    // The run bounds: the prepared file's for its protocols, then those of
    // the protocols compiled at load or add, from index prepared_count_,
    // made by make_bounds.
    const RunBounds* prepared_bounds_ = nullptr;
    size_t prepared_count_ = 0;
    mutable std::vector<RunBounds> bounds_;
    mutable std::atomic<bool> bounds_made_{false};
    void make_bounds() const;
    // Names and aliases (protocol, alias, in file order) for find, read or
    // not: views into the entries or the prepared file.
    std::vector<std::string_view> names_;
    std::vector<std::pair<size_t, std::string_view>> aliases_;
    Prefilter prefilter_;
    // How far each protocol is (nothing, its entry read, compiled); the
    // lock that reading and compiling take, and the numbers of the
    // programs' structure keys (Decodable::shared).
    static constexpr uint8_t ENTRY = 1, COMPILED = 2;
    std::unique_ptr<std::atomic<uint8_t>[]> state_;
    mutable std::mutex compiling_;
    mutable std::map<std::string, int> shared_;
};

// "NEC1 D=12,S=34,F=56" for messages and tests.
std::string match_text(const Match& match);

}  // namespace irp
