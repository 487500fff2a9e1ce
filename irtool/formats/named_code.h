// What the formats people trade codes in hold: a remote of named codes, each
// either the marks and spaces of a recording or a protocol reading (a
// protocol of the protocol database and its parameters), as the readers of
// irtool/formats/ give them and its writers take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "irtool/formats/ir_error.h"

// A code given as a protocol's parameters rather than as durations: the
// protocol database's name ("NEC1", "RC5", "Sony12", "Panasonic") and each
// parameter by its name there ("D", "S", "F", "T"), in the order given.
struct ProtocolReading {
    std::string protocol;
    std::vector<std::pair<std::string, uint64_t>> parameters;

    // The parameter `name`, or `otherwise` when the reading has none.
    uint64_t get(const std::string& name, uint64_t otherwise = 0) const;
    bool has(const std::string& name) const;
    bool operator==(const ProtocolReading& other) const;
};

struct NamedCode {
    std::string name;
    size_t line = 0;  // where the code starts in its file, from 1; 0 when none does
    // Hertz; 0 when the source gave none.
    uint32_t carrier_hz = 0;
    // The carrier's duty cycle, a fraction above 0 up to 1; 0 when the source gave none.
    double duty_cycle = 0;
    // Microseconds, mark first and alternating; empty when the code is a reading.
    std::vector<uint32_t> durations_us;
    // Set (protocol not empty) when the source gave the code as a protocol reading.
    ProtocolReading reading;
    // Set when this one code could not be read (its file otherwise could):
    // what is wrong with it, and durations and reading are empty.
    std::string error;

    bool is_reading() const { return !reading.protocol.empty(); }
};

// What a reader of a whole remote found: its codes in file order, what it
// assumed or passed over, and the error that stopped it.
struct CodesRead {
    bool ok = false;
    std::vector<NamedCode> codes;
    std::vector<std::string> notes;
    IrError error;  // when !ok
};

// What a writer made: the whole file, and what it assumed, or why it wrote
// nothing.
struct CodesWritten {
    bool ok = false;
    std::string text;
    std::vector<std::string> notes;
    std::string why;  // when !ok
};

// Runs of light and dark, given one at a time with their kind, as the
// alternating runs of a code: a run of the same kind as the one before
// joins it, a run of 0 us is left out (so that the runs round it join), and
// dark before the first mark is dropped. Each is counted for a note.
class RunJoiner {
public:
    void add(bool mark, uint32_t us);
    std::vector<uint32_t>& runs() { return runs_; }
    size_t zero_runs() const { return zero_runs_; }
    size_t joined() const { return joined_; }
    uint64_t dark_before_us() const { return dark_before_us_; }

private:
    std::vector<uint32_t> runs_;
    bool last_is_mark_ = false;
    size_t zero_runs_ = 0;
    size_t joined_ = 0;
    uint64_t dark_before_us_ = 0;
};

// `durations` (mark first, alternating) through a RunJoiner; `left_out`
// counts the runs of 0 and the dark runs dropped before the first mark.
std::vector<uint32_t> join_zero_runs(const std::vector<uint32_t>& durations, size_t& left_out);

// Whether `text` holds a byte below 0x20 or 0x7F, which no name in these
// formats may hold: a line end in a name would make a line of its own.
bool has_control_character(std::string_view text);
