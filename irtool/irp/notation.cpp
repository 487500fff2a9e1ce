// The parts of an IRP: the general part, bitspecs, streams and their
// items, variations, definitions and parameters (the expressions in them
// are notation_expressions.cpp's).
#include <cctype>
#include <cmath>

#include "irtool/irp/notation_parser.h"

namespace irp {

namespace parsing {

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

}  // namespace parsing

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
    // Room for the nodes at once: fewer than a node every four characters.
    irp.pool.reserve(text.size() / 4 + 8);
    parsing::Parser parser(text, &irp, irp.pool);
    return parser.irp(why);
}

}  // namespace irp
