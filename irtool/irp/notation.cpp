#include "irtool/irp/notation.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace irp {

namespace {

// Bitspecs of more than 16 entries (4 bits a symbol) are not a thing any
// protocol has; the bound keeps a symbol's value in a byte.
constexpr size_t MAX_BITSPEC_ENTRIES = 256;
// Nesting deeper than this is no protocol but a runaway input.
constexpr int MAX_DEPTH = 64;

struct Failure {
    size_t at;
    std::string what;
};

class Parser {
public:
    Parser(const std::string& text, Irp* irp, Pool& pool) : s_(text), irp_(irp), pool_(pool) {}

    bool irp(std::string& why);
    bool expression_only(int& root, std::string& why);

private:
    const std::string& s_;
    Irp* irp_;
    Pool& pool_;
    size_t i_ = 0;
    int depth_ = 0;
    // Inside a bitspec `|` and `>` end an entry, so an expression there
    // (an assignment's value) takes neither as an operator.
    int bitspec_depth_ = 0;
    int parens_ = 0;
    int ternary_parens_ = -1;  // the parenthesis level of a conditional's first branch
    Failure failure_{0, ""};
    bool failed_ = false;

    bool fail(const std::string& what) {
        if (!failed_) failure_ = {i_, what};
        failed_ = true;
        return false;
    }
    std::string message() const {
        return "at " + std::to_string(failure_.at + 1) + ": " + failure_.what;
    }

    void blank() {
        for (;;) {
            while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
            if (i_ + 1 < s_.size() && s_[i_] == '/' && s_[i_ + 1] == '*') {
                const size_t end = s_.find("*/", i_ + 2);
                i_ = end == std::string::npos ? s_.size() : end + 2;
                continue;
            }
            return;
        }
    }
    char peek() {
        blank();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    char peek_at(size_t ahead) {
        blank();
        return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0';
    }
    bool accept(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    bool at(const char* word) const {
        size_t k = 0;
        for (; word[k] != '\0'; ++k) {
            if (i_ + k >= s_.size() || s_[i_ + k] != word[k]) return false;
        }
        return true;
    }
    bool accept(const char* word) {
        blank();
        if (!at(word)) return false;
        i_ += std::char_traits<char>::length(word);
        return true;
    }
    bool expect(char c) {
        if (accept(c)) return true;
        return fail(std::string("expected '") + c + "'");
    }
    static bool name_start(char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    }
    static bool name_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    }
    bool name(std::string& out) {
        if (!name_start(peek())) return fail("expected a name");
        const size_t start = i_;
        while (i_ < s_.size() && name_char(s_[i_])) ++i_;
        out = s_.substr(start, i_ - start);
        return true;
    }
    bool integer(int64_t& out);
    bool decimal(double& out);
    bool range_bound(uint64_t& out);

    // Expressions, loosest binding first.
    bool expression(int& out);
    bool binary(int least, int& out);
    bool binary_operator(int& level, Op& op, size_t& length);
    bool unary(int& out);
    bool postfix(int& out, bool& made_bitfield);
    bool primary(int& out);
    int node(Op op, int a = -1, int b = -1, int c = -1) {
        Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        n.c = c;
        return pool_.add(n);
    }

    bool general_part();
    bool bitspec(int& index, int outer);
    bool stream(int& index, int bitspec, bool reserved);
    bool items(Stream& into, int bitspec, char closing);
    bool item(Stream& into, int bitspec);
    bool variation(int& index, int bitspec);
    bool duration(Item& out);
    bool repeat_marker(Stream& stream);
    bool definitions();
    bool parameter_list();

    bool deeper() {
        if (++depth_ > MAX_DEPTH) return fail("nested too deeply");
        return true;
    }
};

bool Parser::integer(int64_t& out) {
    blank();
    const size_t start = i_;
    int base = 10;
    if (s_.compare(i_, 2, "0x") == 0 || s_.compare(i_, 2, "0X") == 0) {
        base = 16;
        i_ += 2;
    } else if (s_.compare(i_, 2, "0b") == 0 || s_.compare(i_, 2, "0B") == 0) {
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
    out = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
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

bool Parser::general_part() {
    if (!expect('{')) return false;
    GeneralPart& g = irp_->general;
    bool unit_given = false, unit_in_periods = false;
    double unit = 1;
    if (accept('}')) return true;
    do {
        if (accept("msb")) {
            g.msb = true;
            continue;
        }
        if (accept("lsb")) {
            g.msb = false;
            continue;
        }
        double number;
        if (!decimal(number)) return false;
        if (accept('k')) {
            g.frequency_hz = number * 1000;
        } else if (accept('%')) {
            if (number <= 0 || number >= 100) return fail("a duty cycle lies between 0 and 100 %");
            g.duty_percent = int(std::lround(number));
        } else {
            unit_in_periods = accept('p');
            if (!unit_in_periods) accept('u');
            unit = number;
            unit_given = true;
        }
    } while (accept(','));
    if (!expect('}')) return false;
    if (unit_given && unit_in_periods) {
        if (g.frequency_hz <= 0) return fail("a unit in carrier periods needs a carrier");
        unit = unit * 1e6 / g.frequency_hz;
    }
    if (unit <= 0) return fail("the unit must be more than 0");
    g.unit_us = unit;
    return true;
}

bool Parser::bitspec(int& index, int outer) {
    if (!expect('<') || !deeper()) return false;
    Bitspec made;
    ++bitspec_depth_;
    const int saved_parens = parens_;
    parens_ = 0;
    bool ok = true;
    do {
        Stream entry;
        entry.bare = true;
        entry.bitspec = outer;
        ok = items(entry, outer, '\0');
        if (!ok) break;
        irp_->streams.push_back(std::move(entry));
        made.entries.push_back(int(irp_->streams.size() - 1));
        if (made.entries.size() > MAX_BITSPEC_ENTRIES) {
            ok = fail("too many bitspec entries");
            break;
        }
    } while (accept('|'));
    parens_ = saved_parens;
    --bitspec_depth_;
    --depth_;
    if (!ok || !expect('>')) return false;
    const size_t n = made.entries.size();
    if (n < 2 || (n & (n - 1)) != 0) {
        return fail("a bitspec has 2, 4, 8 or 16 entries, not " + std::to_string(n));
    }
    while ((size_t(1) << made.bits_per_symbol) < n) ++made.bits_per_symbol;
    irp_->bitspecs.push_back(std::move(made));
    index = int(irp_->bitspecs.size() - 1);
    return true;
}

bool Parser::stream(int& index, int bitspec, bool reserved) {
    if (!expect('(') || !deeper()) return false;
    const int saved_parens = parens_;
    parens_ = 0;
    Stream s;
    s.bitspec = bitspec;
    bool ok = items(s, bitspec, ')') && expect(')') && repeat_marker(s);
    parens_ = saved_parens;
    --depth_;
    if (!ok) return false;
    if (reserved) {
        irp_->streams[size_t(index)] = std::move(s);
    } else {
        irp_->streams.push_back(std::move(s));
        index = int(irp_->streams.size() - 1);
    }
    return true;
}

bool Parser::items(Stream& into, int bitspec, char closing) {
    auto at_end = [&] {
        const char c = peek();
        return closing == '\0' ? (c == '|' || c == '>') : c == closing;
    };
    if (at_end()) return true;
    do {
        if (!item(into, bitspec)) return false;
    } while (accept(','));
    if (!at_end()) {
        return fail(closing == '\0' ? "expected ',', '|' or '>'"
                                    : std::string("expected ',' or '") + closing + "'");
    }
    return true;
}

bool Parser::item(Stream& into, int bitspec) {
    if (!deeper()) return false;
    Item it;
    bool ok = true;
    const char c = peek();
    // What follows the number, name or parenthesis that begins an item
    // tells a bitfield (a colon) from a duration or a stream.
    auto colon_after = [&](size_t from) {
        size_t j = from;
        while (j < s_.size() && std::isspace(static_cast<unsigned char>(s_[j]))) ++j;
        return j < s_.size() && s_[j] == ':';
    };
    auto bitfield_item = [&] {
        ok = unary(it.node);
        if (ok && pool_.node(it.node).op != Op::bitfield) {
            ok = fail("expected a bitfield of a width (D:8)");
        }
        it.kind = ItemKind::bitfield;
    };
    if (c == '<') {
        int inner;
        ok = this->bitspec(inner, bitspec);
        if (ok && peek() != '(') ok = fail("expected '(' after a bitspec");
        if (ok) ok = stream(it.index, inner, false);
        it.kind = ItemKind::stream;
    } else if (c == '(') {
        int level = 0;
        size_t j = i_;
        for (; j < s_.size(); ++j) {
            if (s_[j] == '(') ++level;
            if (s_[j] == ')' && --level == 0) break;
        }
        if (j < s_.size() && colon_after(j + 1)) {
            bitfield_item();
        } else {
            ok = stream(it.index, bitspec, false);
            it.kind = ItemKind::stream;
        }
    } else if (c == '[') {
        ok = variation(it.index, bitspec);
        it.kind = ItemKind::variation;
    } else if (c == '-' || c == '^') {
        ok = duration(it);
    } else if (c == '~') {
        bitfield_item();
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
        size_t j = i_;
        while (j < s_.size() && (name_char(s_[j]) || s_[j] == '.')) ++j;
        if (colon_after(j)) {
            bitfield_item();
        } else {
            ok = duration(it);
        }
    } else if (name_start(c)) {
        size_t j = i_;
        while (j < s_.size() && name_char(s_[j])) ++j;
        size_t k = j;
        while (k < s_.size() && std::isspace(static_cast<unsigned char>(s_[k]))) ++k;
        if (k < s_.size() && s_[k] == '=' && (k + 1 >= s_.size() || s_[k + 1] != '=')) {
            std::string target;
            name(target);
            accept('=');
            it.kind = ItemKind::assignment;
            it.target = pool_.name_number(target);
            ok = expression(it.node);
        } else if (colon_after(j)) {
            bitfield_item();
        } else {
            ok = duration(it);
        }
    } else {
        ok = fail("expected a duration, a bitfield, an assignment or a stream");
    }
    --depth_;
    if (ok) into.items.push_back(it);
    return ok;
}

bool Parser::variation(int& index, int bitspec) {
    Variation v;
    while (v.alternatives.size() < 3 && peek() == '[') {
        ++i_;
        Stream alternative;
        alternative.bare = true;
        alternative.bitspec = bitspec;
        if (!items(alternative, bitspec, ']') || !expect(']')) return false;
        if (alternative.items.empty()) {
            v.alternatives.push_back(-1);
        } else {
            irp_->streams.push_back(std::move(alternative));
            v.alternatives.push_back(int(irp_->streams.size() - 1));
        }
    }
    if (v.alternatives.size() < 2) return fail("a variation has two or three alternatives");
    irp_->variations.push_back(std::move(v));
    index = int(irp_->variations.size() - 1);
    return true;
}

bool Parser::duration(Item& out) {
    out.kind = ItemKind::duration;
    Duration& d = out.duration;
    d.kind = accept('-')   ? DurationKind::gap
             : accept('^') ? DurationKind::extent
                           : DurationKind::flash;
    if (name_start(peek())) {
        std::string word;
        name(word);
        d.name = pool_.name_number(word);
        return true;
    }
    if (!decimal(d.number)) return false;
    if (i_ < s_.size()) {
        const char unit = s_[i_];
        if (unit == 'm' || unit == 'u' || unit == 'p') {
            ++i_;
            d.unit = unit == 'm'   ? DurationUnit::milliseconds
                     : unit == 'u' ? DurationUnit::microseconds
                                   : DurationUnit::periods;
        }
    }
    if (i_ < s_.size() && name_char(s_[i_])) return fail("expected a unit: m, u or p");
    if (d.unit == DurationUnit::periods && irp_->general.frequency_hz <= 0) {
        return fail("a duration in carrier periods needs a carrier");
    }
    return true;
}

bool Parser::repeat_marker(Stream& stream) {
    const char c = peek();
    if (c == '*' || c == '+') {
        ++i_;
        stream.infinite = true;
        stream.min_copies = c == '*' ? 0 : 1;
        return true;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return true;
    int64_t count;
    if (!integer(count)) return false;
    // A count beyond this is no protocol's but would make a rendering huge.
    if (count > 1000) return fail("a repetition count above 1000");
    stream.min_copies = int(count);
    if (accept('+')) stream.infinite = true;
    return true;
}

bool Parser::definitions() {
    if (!expect('{')) return false;
    if (accept('}')) return true;
    do {
        std::string word;
        if (!name(word) || !expect('=')) return false;
        Definition d;
        d.name = pool_.name_number(word);
        if (!expression(d.node)) return false;
        for (const Definition& other : irp_->definitions) {
            if (other.name == d.name) return fail("'" + word + "' is defined twice");
        }
        irp_->definitions.push_back(d);
        irp_->index_names();
    } while (accept(','));
    return expect('}');
}

bool Parser::parameter_list() {
    if (!expect('[')) return false;
    if (accept(']')) return true;
    do {
        std::string word;
        if (!name(word)) return false;
        Parameter p;
        p.name = pool_.name_number(word);
        p.persistent = accept('@');
        if (!expect(':') || !range_bound(p.min) || !accept("..")) {
            return failed_ ? false : fail("expected '..' in a parameter's range");
        }
        if (!range_bound(p.max)) return false;
        if (p.max < p.min) return fail("the range of '" + word + "' is empty");
        if (accept('=') && !expression(p.default_node)) return false;
        if (irp_->parameter(p.name) != nullptr) return fail("'" + word + "' is given twice");
        irp_->parameters.push_back(p);
        irp_->index_names();
    } while (accept(','));
    return expect(']');
}

bool Parser::irp(std::string& why) {
    irp_->streams.assign(1, Stream{});
    bool ok = general_part();
    int top_bitspec = -1;
    if (ok && peek() == '<') ok = bitspec(top_bitspec, -1);
    if (ok && peek() != '(') ok = fail("expected '(': the protocol's stream");
    int top = 0;
    if (ok) ok = stream(top, top_bitspec, true);
    while (ok && peek() == '{') ok = definitions();
    if (ok && peek() == '[') ok = parameter_list();
    if (ok && peek() != '\0') ok = fail("unexpected text after the IRP");
    if (!ok) why = message();
    irp_->index_names();
    return ok;
}

bool Parser::expression_only(int& root, std::string& why) {
    bool ok = expression(root);
    if (ok && peek() != '\0') ok = fail("unexpected text after the expression");
    if (!ok) why = message();
    return ok;
}

}  // namespace

void Irp::index_names() {
    parameter_of.assign(pool.names(), -1);
    definition_of.assign(pool.names(), -1);
    for (size_t i = 0; i < parameters.size(); ++i)
        parameter_of[size_t(parameters[i].name)] = int(i);
    for (size_t i = 0; i < definitions.size(); ++i) {
        definition_of[size_t(definitions[i].name)] = int(i);
    }
}

double Irp::microseconds(double number, DurationUnit unit) const {
    switch (unit) {
        case DurationUnit::units: return number * general.unit_us;
        case DurationUnit::microseconds: return number;
        case DurationUnit::milliseconds: return number * 1000;
        case DurationUnit::periods: return number * 1e6 / general.frequency_hz;
    }
    return number;
}

bool parse_irp(const std::string& text, Irp& irp, std::string& why) {
    irp = Irp{};
    Parser parser(text, &irp, irp.pool);
    return parser.irp(why);
}

bool parse_expression(const std::string& text, Pool& pool, int& root, std::string& why) {
    Parser parser(text, nullptr, pool);
    return parser.expression_only(root, why);
}

}  // namespace irp
