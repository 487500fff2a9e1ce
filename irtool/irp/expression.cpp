#include "irtool/irp/expression.h"

#include <algorithm>

namespace irp {

namespace {

// Arithmetic wraps at 64 bits as the notation's integers do; unsigned
// arithmetic keeps that defined.
int64_t wrap(uint64_t value) { return int64_t(value); }

int bit_count_of(uint64_t value) {
    int count = 0;
    for (; value != 0; value &= value - 1) ++count;
    return count;
}

// Binding strength for text(): higher binds tighter.
int strength(Op op) {
    switch (op) {
        case Op::conditional: return 1;
        case Op::logical_or: return 2;
        case Op::logical_and: return 3;
        case Op::bit_or: return 4;
        case Op::bit_xor: return 5;
        case Op::bit_and: return 6;
        case Op::equal:
        case Op::not_equal: return 7;
        case Op::less:
        case Op::less_equal:
        case Op::greater:
        case Op::greater_equal: return 8;
        case Op::shift_left:
        case Op::shift_right: return 9;
        case Op::add:
        case Op::subtract: return 10;
        case Op::multiply:
        case Op::divide:
        case Op::modulo: return 11;
        case Op::power: return 12;
        case Op::negate:
        case Op::bit_not:
        case Op::logical_not:
        case Op::bit_count: return 13;
        default: return 14;
    }
}

const char* symbol(Op op) {
    switch (op) {
        case Op::power: return "**";
        case Op::multiply: return "*";
        case Op::divide: return "/";
        case Op::modulo: return "%";
        case Op::add: return "+";
        case Op::subtract: return "-";
        case Op::shift_left: return "<<";
        case Op::shift_right: return ">>";
        case Op::less: return "<";
        case Op::less_equal: return "<=";
        case Op::greater: return ">";
        case Op::greater_equal: return ">=";
        case Op::equal: return "==";
        case Op::not_equal: return "!=";
        case Op::bit_and: return "&";
        case Op::bit_xor: return "^";
        case Op::bit_or: return "|";
        case Op::logical_and: return "&&";
        case Op::logical_or: return "||";
        case Op::negate: return "-";
        case Op::bit_not: return "~";
        case Op::logical_not: return "!";
        case Op::bit_count: return "#";
        default: return "?";
    }
}

}  // namespace

uint64_t reverse_bits(uint64_t value, int64_t width) {
    uint64_t out = 0;
    for (int64_t i = 0; i < width && i < 64; ++i) {
        out = (out << 1) | ((value >> i) & 1);
    }
    return out;
}

uint64_t bitfield_value(uint64_t data, int64_t width, int64_t shift, bool complement,
                        bool reverse) {
    uint64_t x = complement ? ~data : data;
    x = shift >= 64 ? 0 : x >> shift;
    x &= low_mask(width);
    return reverse ? reverse_bits(x, width) : x;
}

int Pool::add(const Node& node) {
    nodes_.push_back(node);
    return int(nodes_.size() - 1);
}

int Pool::name_number(const std::string& name) {
    const int found = find_name(name);
    if (found >= 0) return found;
    names_.push_back(name);
    return int(names_.size() - 1);
}

int Pool::find_name(const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return int(i);
    }
    return -1;
}

bool Pool::evaluate(int root, Values& values, int64_t& result) const {
    const Node& n = nodes_[size_t(root)];
    int64_t a = 0, b = 0, c = 0;
    switch (n.op) {
        case Op::number: result = n.value; return true;
        case Op::name: return values.value_of(int(n.value), result);
        case Op::bitfield: {
            if (!evaluate(n.a, values, a) || !evaluate(n.b, values, b)) return false;
            if (n.c >= 0 && !evaluate(n.c, values, c)) return false;
            if (b < 0 || c < 0) return false;
            result = wrap(bitfield_value(uint64_t(a), b, c, n.complement, n.reverse));
            return true;
        }
        case Op::infinite_bitfield: {
            if (!evaluate(n.a, values, a) || !evaluate(n.c, values, c) || c < 0) return false;
            const uint64_t x = n.complement ? ~uint64_t(a) : uint64_t(a);
            result = wrap(c >= 64 ? 0 : x >> c);
            return true;
        }
        case Op::conditional:
            if (!evaluate(n.a, values, a)) return false;
            return evaluate(a != 0 ? n.b : n.c, values, result);
        case Op::logical_and:
            if (!evaluate(n.a, values, a)) return false;
            if (a == 0) {
                result = 0;
                return true;
            }
            if (!evaluate(n.b, values, b)) return false;
            result = b != 0;
            return true;
        case Op::logical_or:
            if (!evaluate(n.a, values, a)) return false;
            if (a != 0) {
                result = 1;
                return true;
            }
            if (!evaluate(n.b, values, b)) return false;
            result = b != 0;
            return true;
        default: break;
    }
    if (!evaluate(n.a, values, a)) return false;
    switch (n.op) {
        case Op::negate: result = wrap(0 - uint64_t(a)); return true;
        case Op::bit_not: result = wrap(~uint64_t(a)); return true;
        case Op::logical_not: result = a == 0; return true;
        case Op::bit_count: result = bit_count_of(uint64_t(a)); return true;
        default: break;
    }
    if (!evaluate(n.b, values, b)) return false;
    const uint64_t ua = uint64_t(a), ub = uint64_t(b);
    switch (n.op) {
        case Op::power: {
            if (b < 0) return false;
            uint64_t r = 1, base = ua;
            for (uint64_t e = ub; e != 0; e >>= 1) {
                if (e & 1) r *= base;
                base *= base;
            }
            result = wrap(r);
            return true;
        }
        case Op::multiply: result = wrap(ua * ub); return true;
        case Op::divide:
        case Op::modulo:
            if (b == 0 || (a == INT64_MIN && b == -1)) return false;
            result = n.op == Op::divide ? a / b : a % b;
            return true;
        case Op::add: result = wrap(ua + ub); return true;
        case Op::subtract: result = wrap(ua - ub); return true;
        case Op::shift_left:
            if (b < 0) return false;
            result = wrap(b >= 64 ? 0 : ua << b);
            return true;
        case Op::shift_right:
            if (b < 0) return false;
            result = b >= 64 ? (a < 0 ? -1 : 0) : a >> b;
            return true;
        case Op::less: result = a < b; return true;
        case Op::less_equal: result = a <= b; return true;
        case Op::greater: result = a > b; return true;
        case Op::greater_equal: result = a >= b; return true;
        case Op::equal: result = a == b; return true;
        case Op::not_equal: result = a != b; return true;
        case Op::bit_and: result = wrap(ua & ub); return true;
        case Op::bit_xor: result = wrap(ua ^ ub); return true;
        case Op::bit_or: result = wrap(ua | ub); return true;
        default: return false;
    }
}

void Pool::names_in(int root, std::vector<int>& out) const {
    if (root < 0) return;
    const Node& n = nodes_[size_t(root)];
    if (n.op == Op::name) {
        if (std::find(out.begin(), out.end(), int(n.value)) == out.end()) {
            out.push_back(int(n.value));
        }
        return;
    }
    if (n.op == Op::number) return;
    names_in(n.a, out);
    names_in(n.b, out);
    names_in(n.c, out);
}

bool Pool::is_constant(int root) const {
    std::vector<int> names;
    names_in(root, names);
    return names.empty();
}

std::string Pool::text(int root) const {
    const Node& n = nodes_[size_t(root)];
    auto operand = [&](int child, bool right) {
        const Node& c = nodes_[size_t(child)];
        const bool wrap_it = strength(c.op) < strength(n.op) ||
                             (right && strength(c.op) == strength(n.op) && n.op != Op::power);
        return wrap_it ? "(" + text(child) + ")" : text(child);
    };
    auto primary = [&](int child) {
        const Op op = nodes_[size_t(child)].op;
        return op == Op::number || op == Op::name ? text(child) : "(" + text(child) + ")";
    };
    switch (n.op) {
        case Op::number: return std::to_string(n.value);
        case Op::name: return names_[size_t(n.value)];
        case Op::bitfield:
            return std::string(n.complement ? "~" : "") + primary(n.a) + ":" +
                   (n.reverse ? "-" : "") + primary(n.b) + (n.c >= 0 ? ":" + primary(n.c) : "");
        case Op::infinite_bitfield:
            return std::string(n.complement ? "~" : "") + primary(n.a) + "::" + primary(n.c);
        case Op::negate:
        case Op::bit_not:
        case Op::logical_not:
        case Op::bit_count: return std::string(symbol(n.op)) + operand(n.a, false);
        case Op::conditional:
            return operand(n.a, false) + "?" + operand(n.b, false) + ":" + operand(n.c, false);
        default: return operand(n.a, false) + symbol(n.op) + operand(n.b, true);
    }
}

}  // namespace irp
