// The payload of several signals of one remote cut into fields: bits that
// never change (the device), bits that do (the command), bits that are
// always a copy, the complement or the reverse of others, and checksums, a
// byte or nibble that is the sum, the negated sum or the XOR of others with
// a constant, all found from the signals themselves. A relation is kept only
// where the signals hold more evidence of it than chance would give over
// everything the search tried.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/analyze/structure.h"

namespace analyze {

enum class FieldKind {
    constant,             // the same in every signal (a default)
    free,                 // changes (a parameter)
    copy,                 // always equal to bits elsewhere
    complement,           // always their complement
    reversed,             // those bits in the reverse order
    reversed_complement,  // and complemented
    checksum,             // computed (a definition)
};

struct Field {
    std::string name;  // empty for copy, complement and reversed: written from their source
    FieldKind kind = FieldKind::free;
    int first = 0;  // payload position of its first bit
    int width = 0;
    uint64_t value = 0;  // constant: its value
    int source_first =
        0;              // copy ... reversed_complement: the payload position its first bit follows
    int checksum = -1;  // checksum: index into Layout::checksums
};

enum class ChecksumOp { sum, negated_sum, exclusive_or };

struct Checksum {
    ChecksumOp op = ChecksumOp::sum;
    int width = 8;              // of the checksum: 8 or 4
    int chunk = 8;              // of each summand: 8 (bytes) or 4 (nibbles)
    std::vector<int> summands;  // payload positions of the summands' first bits
    uint64_t constant = 0;      // added (sum), subtracted from (negated), XORed (exclusive or)
    int target = 0;             // payload position of the checksum's first bit
    int distinct = 0;           // how many different values it took over the signals
};

struct Layout {
    bool msb_first = false;
    std::vector<Field> fields;  // in payload order, covering every bit once
    std::vector<Checksum> checksums;
    int signals = 0;  // the distinct payloads it was found from
};

// The value of `width` bits from `first`: its first bit the most
// significant when `msb_first`.
uint64_t bits_value(const std::vector<uint8_t>& bits, int first, int width, bool msb_first);

// Fields for one payload, nothing known of how it changes: raw fields of up
// to 32 bits in each run (A, B, ...), of a byte each (B0, B1, ...) when the
// payload is longer than 64 bits.
Layout raw_layout(const std::vector<BitRun>& runs, bool msb_first);

// Fields from several payloads of one structure (all of the same length).
// `msb_first` is the order to write fields in where nothing else decides;
// unless `order_fixed`, a checksum found only in the other order makes that
// order the layout's.
Layout find_fields(const std::vector<std::vector<uint8_t>>& payloads,
                   const std::vector<BitRun>& runs, bool msb_first, bool order_fixed);

// The value every field takes in `payload` (named fields only, in order).
std::vector<std::pair<std::string, uint64_t>> field_values(const Layout& layout,
                                                           const std::vector<uint8_t>& payload);

// Whether `payload` keeps every relation of `layout`: the copies,
// complements, reverses and checksums (and constants, unless
// `constants_may_change`).
bool keeps_relations(const Layout& layout, const std::vector<uint8_t>& payload,
                     bool constants_may_change);

// `payload` with every copy, complement, reverse and checksum computed
// again from the fields they follow: what `make` renders for new values.
std::vector<uint8_t> complete_payload(const Layout& layout, std::vector<uint8_t> payload);

// "sum", "negated sum", "XOR".
const char* checksum_op_name(ChecksumOp op);

}  // namespace analyze
