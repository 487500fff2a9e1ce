// One protocol in IRP notation, parsed:
//
//   {38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)
//       {C=~(D+S+F):8}[D:0..255,S:0..255=255-D,F:0..255,T@:0..1=0]
//
// the general part (carrier, unit, bit order, duty cycle), the bitspec (what
// each bit value, or each pair or more of bits, looks like), the IR stream
// (durations in units, microseconds (u), milliseconds (m) or carrier periods
// (p), negative for gaps, ^ for extents; bitfields; assignments; nested
// streams with their own bitspecs; repetition `*`, `+`, `N`, `N+`;
// variations `[intro][repeat][ending]`), definitions, and the parameters with
// their ranges, defaults and whether they persist from one press to the next
// (`@`, a toggle). Comments /* like this */ may stand anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/expression.h"

namespace irp {

enum class DurationKind : uint8_t { flash, gap, extent };
enum class DurationUnit : uint8_t { units, microseconds, milliseconds, periods };

struct Duration {
    DurationKind kind = DurationKind::flash;
    DurationUnit unit = DurationUnit::units;
    int name = -1;  // a name's number, or -1 for `number`
    double number = 0;
};

enum class ItemKind : uint8_t { duration, bitfield, assignment, stream, variation };

struct Item {
    ItemKind kind = ItemKind::duration;
    Duration duration;
    int node = -1;    // bitfield: its node; assignment: the value's node
    int target = -1;  // assignment: the name's number
    int index = -1;   // stream: its index; variation: its index
};

// A stream of items. Bitspec entries and the alternatives of a variation are
// streams too, marked `bare`: one copy, and no stream of their own for
// extents to count from.
struct Stream {
    std::vector<Item> items;
    int bitspec = -1;  // the bitspec its bitfields use; -1: none in effect
    int min_copies = 1;
    bool infinite = false;  // `*`, `+` or `N+`
    bool bare = false;
};

struct Bitspec {
    std::vector<int> entries;  // streams, one per symbol value
    int bits_per_symbol = 1;   // log2 of the number of entries
};

struct Variation {
    std::vector<int> alternatives;  // streams; -1 for an empty one (`[]`)
};

struct Definition {
    int name = -1;
    int node = -1;
};

struct Parameter {
    int name = -1;
    uint64_t min = 0;
    uint64_t max = 0;
    int default_node = -1;  // -1: none
    bool persistent = false;
};

struct GeneralPart {
    double frequency_hz = 38000;  // 0: no carrier
    double unit_us = 1;
    bool msb = false;
    int duty_percent = -1;  // -1: not given
};

struct Irp {
    GeneralPart general;
    Pool pool;
    std::vector<Stream> streams;  // [0] is the protocol's stream
    std::vector<Bitspec> bitspecs;
    std::vector<Variation> variations;
    std::vector<Definition> definitions;
    std::vector<Parameter> parameters;

    const Parameter* parameter(int name) const {
        return size_t(name) < parameter_of.size() && parameter_of[size_t(name)] >= 0
                   ? &parameters[size_t(parameter_of[size_t(name)])]
                   : nullptr;
    }
    const Definition* definition(int name) const {
        return size_t(name) < definition_of.size() && definition_of[size_t(name)] >= 0
                   ? &definitions[size_t(definition_of[size_t(name)])]
                   : nullptr;
    }
    // Per name: its parameter's and definition's index, -1 for none.
    std::vector<int> parameter_of, definition_of;
    void index_names();
    // Microseconds of a numeric duration.
    double microseconds(double number, DurationUnit unit) const;
};

// False with `why` ("at 17: expected ')'") when `text` is no IRP.
bool parse_irp(const std::string& text, Irp& irp, std::string& why);

// One expression on its own (a kernel scancode layout, a condition), its
// names numbered in `pool`.
bool parse_expression(const std::string& text, Pool& pool, int& root, std::string& why);

}  // namespace irp
