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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "irtool/irp/decoder.h"
#include "irtool/irp/kernel_scancode.h"
#include "irtool/irp/prefilter.h"
#include "irtool/irp/program.h"
#include "irtool/irp/protocol_file.h"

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

class Database {
public:
    // Compiles every entry of `text`; false with `why` ("protocols.irp:40:
    // protocol NEC1: at 12: expected ')'") when the file or a protocol in it
    // is wrong.
    bool load(const std::string& text, const std::string& file_name, std::string& why);

    size_t size() const { return protocols_.size(); }
    const Protocol& protocol(size_t index) const { return *protocols_[index]; }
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

private:
    std::vector<std::unique_ptr<Protocol>> protocols_;
    Prefilter prefilter_;
};

// "NEC1 D=12,S=34,F=56" for messages and tests.
std::string match_text(const Match& match);

}  // namespace irp
