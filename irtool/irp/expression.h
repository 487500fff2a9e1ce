// Expressions of the IRP notation: integers of 64 bits, names, the usual C
// operators, `**` (power), `#` (the number of one bits) and bitfields
// (`F:8`, `~F:4:4`, `F:-6` reversed, `F::4` everything above bit 4).
//
// An expression lives in a Pool as a tree of nodes addressed by index; names
// are numbered by the pool's name table, so that evaluation looks a value up
// by number, never by text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace irp {

enum class Op : uint8_t {
    number,
    name,
    bitfield,           // a: data, b: width, c: shift (-1: 0); complement, reverse
    infinite_bitfield,  // a: data, c: shift; complement
    negate,
    bit_not,
    logical_not,
    bit_count,
    power,
    multiply,
    divide,
    modulo,
    add,
    subtract,
    shift_left,
    shift_right,
    less,
    less_equal,
    greater,
    greater_equal,
    equal,
    not_equal,
    bit_and,
    bit_xor,
    bit_or,
    logical_and,
    logical_or,
    conditional,  // a ? b : c
};

struct Node {
    Op op = Op::number;
    bool complement = false;
    bool reverse = false;
    int a = -1, b = -1, c = -1;
    int64_t value = 0;  // number: the value; name: the name's number
};

// Where a name's value comes from while an expression is evaluated.
class Values {
public:
    virtual ~Values() = default;
    // False when the name has no value (yet).
    virtual bool value_of(int name, int64_t& value) = 0;
};

class Pool {
public:
    int add(const Node& node);
    void reserve(size_t nodes) { nodes_.reserve(nodes); }
    const Node& node(int index) const { return nodes_[size_t(index)]; }
    size_t size() const { return nodes_.size(); }

    // The number of a name, added on first use.
    int name_number(const std::string& name);
    // -1 when the pool has no such name.
    int find_name(const std::string& name) const;
    const std::string& name(int number) const { return names_[size_t(number)]; }
    size_t names() const { return names_.size(); }

    // The value of expression `root`; false when a name has no value, or on
    // a division by zero or a negative power or shift.
    bool evaluate(int root, Values& values, int64_t& result) const;
    // Every name expression `root` refers to, added to `out` once each.
    void names_in(int root, std::vector<int>& out) const;
    // True when the expression refers to no name at all.
    bool is_constant(int root) const;
    // The expression in IRP notation, for messages.
    std::string text(int root) const;

private:
    std::vector<Node> nodes_;
    std::vector<std::string> names_;
};

// The value of a bitfield of `data`: `width` bits from bit `shift` on, of the
// complement where `complement`, in reverse order where `reverse`.
uint64_t bitfield_value(uint64_t data, int64_t width, int64_t shift, bool complement, bool reverse);
// The lowest `width` bits of `value` in reverse order.
uint64_t reverse_bits(uint64_t value, int64_t width);
// All ones in the lowest `width` bits (all 64 from 64 on).
inline uint64_t low_mask(int64_t width) {
    if (width <= 0) return 0;
    if (width >= 64) return ~uint64_t(0);
    return (uint64_t(1) << width) - 1;
}

}  // namespace irp
