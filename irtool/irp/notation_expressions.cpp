// Numbers and expressions of the IRP notation: integers (decimal, 0x, 0b),
// decimals, parameters' bounds, the C operators by binding strength, `**`,
// `#` and bitfields.
#include <cctype>
#include <cstdlib>

#include "irtool/irp/notation_parser.h"

namespace irp {

namespace parsing {

bool Parser::integer(int64_t& out) {
    blank();
    const size_t start = i_;
    int base = 10;
    const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
    if (s_[i_] == '0' && (next == 'x' || next == 'X')) {
        base = 16;
        i_ += 2;
    } else if (s_[i_] == '0' && (next == 'b' || next == 'B')) {
        base = 2;
        i_ += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    for (; i_ < s_.size(); ++i_) {
        const char c = s_[i_];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        } else {
            break;
        }
        if (digit >= base) break;
        if (value > (UINT64_MAX - uint64_t(digit)) / uint64_t(base)) {
            i_ = start;
            return fail("number too large");
        }
        value = value * uint64_t(base) + uint64_t(digit);
        ++digits;
    }
    if (digits == 0) {
        i_ = start;
        return fail("expected a number");
    }
    const bool decimal_point =
        i_ + 1 < s_.size() && s_[i_] == '.' && std::isdigit(static_cast<unsigned char>(s_[i_ + 1]));
    if (i_ < s_.size() && (name_char(s_[i_]) || decimal_point)) {
        // 12k, 3.5 and the like are durations, not integers of an expression.
        return fail("expected an integer");
    }
    out = int64_t(value);
    return true;
}

bool Parser::decimal(double& out) {
    blank();
    const size_t start = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    if (i_ == start || (i_ == start + 1 && s_[start] == '.')) {
        i_ = start;
        return fail("expected a number");
    }
    // Where the digits make at most 2^53 and the fraction has at most 22 of
    // them, the digits and the power of ten are exact doubles and their
    // quotient is rounded once, as strtod rounds: no need to call it.
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t EXACT = uint64_t(1) << 53;
    uint64_t digits = 0;
    size_t fraction = 0;
    bool exact = true, point = false;
    for (size_t k = start; k < i_ && exact; ++k) {
        if (s_[k] == '.') {
            point = true;
            continue;
        }
        const uint64_t digit = uint64_t(s_[k] - '0');
        exact = digits <= (EXACT - digit) / 10;
        digits = digits * 10 + digit;
        if (point) ++fraction;
    }
    if (exact && fraction < sizeof powers / sizeof powers[0]) {
        out = double(digits) / powers[fraction];
    } else {
        out = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
    }
    return true;
}

// A parameter's bound: a number, or one of the names of the largest values
// of 8 to 64 bits.
bool Parser::range_bound(uint64_t& out) {
    if (name_start(peek())) {
        std::string word;
        name(word);
        static const struct {
            const char* name;
            int bits;
        } limits[] = {{"UINT8_MAX", 8},   {"UINT16_MAX", 16}, {"UINT24_MAX", 24},
                      {"UINT32_MAX", 32}, {"UINT48_MAX", 48}, {"UINT64_MAX", 64}};
        for (const auto& limit : limits) {
            if (word == limit.name) {
                out = low_mask(limit.bits);
                return true;
            }
        }
        return fail("expected a number, not '" + word + "'");
    }
    int64_t value;
    if (!integer(value)) return false;
    out = uint64_t(value);
    return true;
}

bool Parser::expression(int& out) {
    if (!deeper()) return false;
    bool ok = binary(0, out);
    if (ok && accept('?')) {
        int then_node, else_node;
        // The colon after the first branch ends it: no bitfield there.
        const int saved = ternary_parens_;
        ternary_parens_ = parens_;
        ok = expression(then_node);
        ternary_parens_ = saved;
        ok = ok && expect(':') && expression(else_node);
        if (ok) out = node(Op::conditional, out, then_node, else_node);
    }
    --depth_;
    return ok;
}

// The binary operator at the text, if any: its level (0 binds loosest: ||,
// &&, |, ^, &, == !=, < <= > >=, << >>, + -, * / %) and its length.
bool Parser::binary_operator(int& level, Op& op, size_t& length) {
    blank();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
    const bool entry_end = bitspec_depth_ > 0 && parens_ == 0;
    length = 1;
    switch (c) {
        case '|':
            if (entry_end) return false;
            if (next == '|') {
                level = 0, op = Op::logical_or, length = 2;
            } else {
                level = 2, op = Op::bit_or;
            }
            return true;
        case '&':
            if (next == '&') {
                level = 1, op = Op::logical_and, length = 2;
            } else {
                level = 4, op = Op::bit_and;
            }
            return true;
        case '^': level = 3, op = Op::bit_xor; return true;
        case '=':
            if (next != '=') return false;
            level = 5, op = Op::equal, length = 2;
            return true;
        case '!':
            if (next != '=') return false;
            level = 5, op = Op::not_equal, length = 2;
            return true;
        case '<':
            if (next == '<') {
                level = 7, op = Op::shift_left, length = 2;
            } else if (next == '=') {
                level = 6, op = Op::less_equal, length = 2;
            } else {
                level = 6, op = Op::less;
            }
            return true;
        case '>':
            if (next == '>') {
                level = 7, op = Op::shift_right, length = 2;
            } else if (next == '=') {
                level = 6, op = Op::greater_equal, length = 2;
            } else if (entry_end) {
                return false;
            } else {
                level = 6, op = Op::greater;
            }
            return true;
        case '+': level = 8, op = Op::add; return true;
        case '-': level = 8, op = Op::subtract; return true;
        case '*':
            if (next == '*') return false;  // a power: the unary level's
            level = 9, op = Op::multiply;
            return true;
        case '/': level = 9, op = Op::divide; return true;
        case '%': level = 9, op = Op::modulo; return true;
        default: return false;
    }
}

// Operators of `least` level and tighter, left to right.
bool Parser::binary(int least, int& out) {
    if (!unary(out)) return false;
    for (;;) {
        int level;
        Op op;
        size_t length;
        if (!binary_operator(level, op, length) || level < least) return true;
        i_ += length;
        int right;
        if (!deeper()) return false;
        const bool ok = binary(level + 1, right);
        --depth_;
        if (!ok) return false;
        out = node(op, out, right);
    }
}

bool Parser::unary(int& out) {
    if (!deeper()) return false;
    bool ok;
    const char c = peek();
    if (c == '-' || c == '!' || c == '#') {
        ++i_;
        int operand;
        ok = unary(operand);
        if (ok)
            out = node(c == '-' ? Op::negate : c == '!' ? Op::logical_not : Op::bit_count, operand);
    } else if (c == '~') {
        ++i_;
        bool made_bitfield = false;
        ok = postfix(out, made_bitfield);
        if (ok && made_bitfield) {
            Node n = pool_.node(out);
            n.complement = true;
            out = pool_.add(n);
        } else if (ok) {
            out = node(Op::bit_not, out);
        }
    } else {
        bool made_bitfield = false;
        ok = postfix(out, made_bitfield);
        if (ok && peek() == '*' && peek_at(1) == '*') {
            i_ += 2;
            int exponent;
            ok = unary(exponent);
            if (ok) out = node(Op::power, out, exponent);
        }
    }
    --depth_;
    return ok;
}

bool Parser::postfix(int& out, bool& made_bitfield) {
    made_bitfield = false;
    if (!primary(out)) return false;
    if (peek() != ':' || ternary_parens_ == parens_) return true;
    ++i_;
    if (accept(':')) {
        int shift;
        if (!primary(shift)) return false;
        out = node(Op::infinite_bitfield, out, -1, shift);
        made_bitfield = true;
        return true;
    }
    const bool reverse = accept('-');
    int width;
    if (!primary(width)) return false;
    int shift = -1;
    if (accept(':') && !primary(shift)) return false;
    out = node(Op::bitfield, out, width, shift);
    Node n = pool_.node(out);
    n.reverse = reverse;
    out = pool_.add(n);
    made_bitfield = true;
    return true;
}

bool Parser::primary(int& out) {
    const char c = peek();
    if (c == '(') {
        ++i_;
        ++parens_;
        const bool ok = expression(out) && expect(')');
        --parens_;
        return ok;
    }
    if (name_start(c)) {
        std::string word;
        name(word);
        Node n;
        n.op = Op::name;
        n.value = pool_.name_number(word);
        out = pool_.add(n);
        return true;
    }
    int64_t value;
    if (!integer(value)) return false;
    Node n;
    n.op = Op::number;
    n.value = value;
    out = pool_.add(n);
    return true;
}

bool Parser::expression_only(int& root, std::string& why) {
    bool ok = expression(root);
    if (ok && peek() != '\0') ok = fail("unexpected text after the expression");
    if (!ok) why = message();
    return ok;
}

}  // namespace parsing

bool parse_expression(const std::string& text, Pool& pool, int& root, std::string& why) {
    parsing::Parser parser(text, nullptr, pool);
    return parser.expression_only(root, why);
}

}  // namespace irp
