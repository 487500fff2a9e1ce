#include "irtool/irp/program.h"

#include <algorithm>
#include <cmath>

#include "irtool/irp/environment.h"

namespace irp {

namespace {

// The value of a name before anything is sent: a definition that needs no
// parameter and no name that the stream assigns, or a parameter whose range
// holds one value (Tivo's D:133..133).
class Folder : public Values {
public:
    Folder(const Irp& irp, const std::vector<uint8_t>& assigned) : irp_(irp), assigned_(assigned) {}
    bool value_of(int name, int64_t& value) override {
        if (assigned_[size_t(name)]) return false;
        if (const Parameter* p = irp_.parameter(name)) {
            if (p->min != p->max || p->max > uint64_t(INT64_MAX)) return false;
            value = int64_t(p->min);
            return true;
        }
        const Definition* d = irp_.definition(name);
        if (d == nullptr || depth_ > 32) return false;
        ++depth_;
        const bool ok = irp_.pool.evaluate(d->node, *this, value);
        --depth_;
        return ok;
    }

private:
    const Irp& irp_;
    const std::vector<uint8_t>& assigned_;
    int depth_ = 0;
};

Instruction marker(Code code) {
    Instruction in;
    in.code = code;
    return in;
}

class Compiler {
public:
    Compiler(Plan& plan) : plan_(plan), irp_(plan.irp) {}
    bool run(std::string& why);

private:
    Plan& plan_;
    const Irp& irp_;
    std::vector<uint8_t> assigned_;
    std::vector<int> parent_;  // of each stream reachable from the top, -1 for the top
    int repeating_ = -1;
    std::string why_;

    bool fail(const std::string& what) {
        if (why_.empty()) why_ = what;
        return false;
    }
    bool fold(int node, int64_t& value) {
        Folder folder(irp_, assigned_);
        return irp_.pool.evaluate(node, folder, value);
    }

    void find_streams(int stream, int parent);
    bool find_repeating();
    bool holds_variation(int stream) const;
    bool subtree_has_variation(int stream) const;

    // Appends stream `index` (all its copies) to `out`, variations taking
    // alternative `alt`; false in `present` when one has none.
    bool stream(int index, int alt, Program& out, bool& present);
    bool items(const std::vector<Item>& items, int bitspec, int alt, Program& out, bool& present);
    bool item(const Item& it, int bitspec, int alt, Program& out, bool& present);
    // The ancestors of the repeating stream, outermost first, with it last.
    std::vector<int> chain() const;
    bool prefix(const std::vector<int>& chain, size_t level, Program& out);
    bool suffix(const std::vector<int>& chain, Program& out);

    bool bitspecs();
    bool expand(int bitspec, std::vector<uint8_t>& state);
    void follows(Program& program);
    bool symbols(Program& program);
    uint8_t first_signs(const Program& program, size_t from) const;
    void mark_constant(Program& program) const;
    void structure();
};

void Compiler::find_streams(int stream, int parent) {
    parent_[size_t(stream)] = parent;
    for (const Item& it : irp_.streams[size_t(stream)].items) {
        if (it.kind == ItemKind::stream) find_streams(it.index, stream);
        if (it.kind == ItemKind::variation) {
            for (int alternative : irp_.variations[size_t(it.index)].alternatives) {
                if (alternative >= 0) find_streams(alternative, stream);
            }
        }
    }
}

// A variation belongs to the stream whose items hold it, the alternatives
// being items of that stream too.
bool Compiler::holds_variation(int stream) const {
    for (const Item& it : irp_.streams[size_t(stream)].items) {
        if (it.kind == ItemKind::variation) return true;
    }
    return false;
}

bool Compiler::subtree_has_variation(int stream) const {
    for (const Item& it : irp_.streams[size_t(stream)].items) {
        if (it.kind == ItemKind::variation) return true;
        if (it.kind == ItemKind::stream && subtree_has_variation(it.index)) return true;
    }
    return false;
}

bool Compiler::find_repeating() {
    std::vector<int> infinite, varied;
    for (size_t s = 0; s < irp_.streams.size(); ++s) {
        if (parent_[s] == -2 || irp_.streams[s].bare) continue;
        if (irp_.streams[s].infinite) infinite.push_back(int(s));
        if (holds_variation(int(s))) varied.push_back(int(s));
    }
    if (infinite.size() > 1) return fail("more than one repeating stream");
    if (infinite.size() == 1) {
        repeating_ = infinite[0];
    } else if (varied.size() > 1) {
        return fail("variations in more than one stream, none of them repeating");
    } else if (varied.size() == 1) {
        repeating_ = varied[0];
        if (irp_.streams[size_t(repeating_)].min_copies != 1) {
            return fail("a counted stream with a variation");
        }
    }
    if (repeating_ < 0) return true;
    for (int s = parent_[size_t(repeating_)]; s >= 0; s = parent_[size_t(s)]) {
        const Stream& ancestor = irp_.streams[size_t(s)];
        if (ancestor.bare) return fail("the repeating stream lies in a variation");
        if (ancestor.min_copies != 1) return fail("the repeating stream lies in a counted stream");
    }
    return true;
}

bool Compiler::item(const Item& it, int bitspec, int alt, Program& out, bool& present) {
    Instruction in;
    switch (it.kind) {
        case ItemKind::duration: {
            const Duration& d = it.duration;
            in.code = d.kind == DurationKind::flash ? Code::flash
                      : d.kind == DurationKind::gap ? Code::gap
                                                    : Code::extent;
            if (d.name < 0) {
                in.us = irp_.microseconds(d.number, d.unit);
            } else {
                Node n;
                n.op = Op::name;
                n.value = d.name;
                in.node = plan_.irp.pool.add(n);
                in.us = irp_.microseconds(1, d.unit);
                int64_t value;
                if (fold(in.node, value)) {
                    in.us *= double(value);
                    in.node = -1;
                }
            }
            if (in.node < 0 && in.us < 0) return fail("a negative duration");
            out.code.push_back(in);
            return true;
        }
        case ItemKind::bitfield: {
            if (bitspec < 0) return fail("a bitfield with no bitspec in effect");
            in.code = Code::bits;
            in.field = it.node;
            in.bitspec = bitspec;
            int64_t width;
            if (fold(irp_.pool.node(it.node).b, width)) {
                if (width < 0 || width > 64) {
                    return fail("a bitfield of " + std::to_string(width) + " bits");
                }
                in.width = int(width);
            }
            out.code.push_back(in);
            return true;
        }
        case ItemKind::assignment:
            in.code = Code::assign;
            in.target = it.target;
            in.node = it.node;
            out.code.push_back(in);
            return true;
        case ItemKind::stream: {
            const Stream& s = irp_.streams[size_t(it.index)];
            if (it.index == repeating_) return fail("the repeating stream nested in a copy");
            if (s.infinite) return fail("more than one repeating stream");
            return stream(it.index, alt, out, present);
        }
        case ItemKind::variation: {
            const Variation& v = irp_.variations[size_t(it.index)];
            const int chosen =
                size_t(alt) < v.alternatives.size() ? v.alternatives[size_t(alt)] : -1;
            if (chosen < 0) {
                present = false;
                return true;
            }
            const Stream& s = irp_.streams[size_t(chosen)];
            return items(s.items, s.bitspec, alt, out, present);
        }
    }
    return true;
}

bool Compiler::items(const std::vector<Item>& list, int bitspec, int alt, Program& out,
                     bool& present) {
    for (const Item& it : list) {
        if (!item(it, bitspec, alt, out, present)) return false;
        if (!present) return true;
    }
    return true;
}

bool Compiler::stream(int index, int alt, Program& out, bool& present) {
    const Stream& s = irp_.streams[size_t(index)];
    const int copies = s.infinite ? std::max(1, s.min_copies) : s.min_copies;
    for (int n = 0; n < copies; ++n) {
        if (!s.bare) out.code.push_back(marker(Code::begin));
        if (!items(s.items, s.bitspec, alt, out, present)) return false;
        if (!present) return true;
        if (!s.bare) out.code.push_back(marker(Code::end));
    }
    return true;
}

std::vector<int> Compiler::chain() const {
    std::vector<int> out;
    for (int s = repeating_; s >= 0; s = parent_[size_t(s)]) out.insert(out.begin(), s);
    return out;
}

// The items of chain[level] up to the next stream of the chain, opening
// each ancestor as it goes.
bool Compiler::prefix(const std::vector<int>& chain, size_t level, Program& out) {
    if (level + 1 == chain.size()) return true;
    const Stream& s = irp_.streams[size_t(chain[level])];
    out.code.push_back(marker(Code::begin));
    for (const Item& it : s.items) {
        if (it.kind == ItemKind::stream && it.index == chain[level + 1]) {
            return prefix(chain, level + 1, out);
        }
        // An empty alternative before the repeating stream sends nothing.
        bool present = true;
        if (!item(it, s.bitspec, 0, out, present)) return false;
    }
    return true;
}

// What follows the repeating stream, innermost ancestor first. The streams
// it lies in began before the part: extents in it count from its start.
bool Compiler::suffix(const std::vector<int>& chain, Program& out) {
    for (size_t level = chain.size() - 1; level-- > 0;) {
        const Stream& s = irp_.streams[size_t(chain[level])];
        bool after = false;
        for (const Item& it : s.items) {
            if (after) {
                bool present = true;
                if (!item(it, s.bitspec, 2, out, present)) return false;
                continue;
            }
            after = it.kind == ItemKind::stream && it.index == chain[level + 1];
        }
    }
    return true;
}

// A bitspec is simple when each entry is fixed durations, or fixed bitfields
// sent through a simple bitspec around it (<0:2|2:2> inside <1,-3|3,-1>).
bool Compiler::expand(int index, std::vector<uint8_t>& state) {
    CompiledBitspec& b = plan_.bitspecs[size_t(index)];
    if (state[size_t(index)] == 2) return b.simple;
    if (state[size_t(index)] == 1) {
        b.simple = false;  // a bitspec that sends itself
        return false;
    }
    state[size_t(index)] = 1;
    b.simple = true;
    b.durations.clear();
    for (const Program& entry : b.entries) {
        std::vector<double> out;
        auto push = [&](double d) {
            if (d == 0) return;
            if (!out.empty() && (out.back() < 0) == (d < 0)) {
                out.back() += d;
            } else {
                out.push_back(d);
            }
        };
        for (const Instruction& in : entry.code) {
            if ((in.code == Code::flash || in.code == Code::gap) && in.node < 0) {
                push(in.code == Code::flash ? in.us : -in.us);
                continue;
            }
            int64_t data, shift = 0;
            if (in.code == Code::bits && in.width >= 0 &&
                in.width % irp_.bitspecs[size_t(in.bitspec)].bits_per_symbol == 0 &&
                fold(irp_.pool.node(in.field).a, data) &&
                (irp_.pool.node(in.field).c < 0 || fold(irp_.pool.node(in.field).c, shift)) &&
                expand(in.bitspec, state)) {
                const Node& field = irp_.pool.node(in.field);
                const CompiledBitspec& outer = plan_.bitspecs[size_t(in.bitspec)];
                const int k = outer.bits_per_symbol;
                const int symbols = in.width / k;
                const uint64_t value = bitfield_value(uint64_t(data), in.width, shift,
                                                      field.complement, field.reverse);
                for (int j = 0; j < symbols; ++j) {
                    const int chunk = irp_.general.msb ? symbols - 1 - j : j;
                    const uint64_t symbol = (value >> (chunk * k)) & low_mask(k);
                    for (double d : outer.durations[size_t(symbol)]) push(d);
                }
                continue;
            }
            b.simple = false;
            break;
        }
        if (!b.simple) break;
        b.durations.push_back(out);
    }
    if (!b.simple) b.durations.clear();
    b.first_signs = 0;
    b.pairs = b.simple;
    b.one_sided = b.simple;
    if (b.simple) {
        for (const std::vector<double>& entry : b.durations) {
            if (entry.empty()) {
                b.first_signs = 0;
                b.pairs = b.one_sided = false;
                break;
            }
            b.first_signs |= entry.front() > 0 ? FLASH_SIGN : GAP_SIGN;
            if (entry.size() != 2 || entry[0] <= 0) b.pairs = false;
            if (entry.size() != 1) b.one_sided = false;
        }
    }
    state[size_t(index)] = 2;
    return b.simple;
}

bool Compiler::bitspecs() {
    plan_.bitspecs.resize(irp_.bitspecs.size());
    for (size_t b = 0; b < irp_.bitspecs.size(); ++b) {
        CompiledBitspec& out = plan_.bitspecs[b];
        out.bits_per_symbol = irp_.bitspecs[b].bits_per_symbol;
        for (int entry : irp_.bitspecs[b].entries) {
            Program p;
            bool present = true;
            const Stream& s = irp_.streams[size_t(entry)];
            if (!items(s.items, s.bitspec, 0, p, present)) return false;
            out.entries.push_back(std::move(p));
        }
    }
    std::vector<uint8_t> state(plan_.bitspecs.size(), 0);
    for (size_t b = 0; b < plan_.bitspecs.size(); ++b) expand(int(b), state);
    for (CompiledBitspec& b : plan_.bitspecs) {
        for (Program& entry : b.entries) {
            if (!symbols(entry)) return false;
            follows(entry);
        }
        if (!b.simple) {
            for (const Program& entry : b.entries) {
                const uint8_t first = first_signs(entry, 0);
                if (first == 0) {
                    b.first_signs = 0;
                    break;
                }
                b.first_signs |= first;
            }
        }
    }
    return true;
}

// How many symbols each bitfield completes, bitfields in a row making one
// string of bits; false when a string does not fill whole symbols.
bool Compiler::symbols(Program& program) {
    int64_t bits = 0;  // of the string so far
    int bitspec = -1;
    for (size_t i = 0; i <= program.code.size(); ++i) {
        Instruction* in = i < program.code.size() ? &program.code[i] : nullptr;
        const bool goes_on = in != nullptr && in->code == Code::bits && in->bitspec == bitspec;
        if (!goes_on && bitspec >= 0) {
            const int k = irp_.bitspecs[size_t(bitspec)].bits_per_symbol;
            if (bits % k != 0) {
                return fail("bitfields of " + std::to_string(bits) +
                            " bits in a row, sent in symbols of " + std::to_string(k));
            }
            bits = 0;
            bitspec = -1;
        }
        if (in == nullptr || in->code != Code::bits) continue;
        bitspec = in->bitspec;
        const int k = irp_.bitspecs[size_t(bitspec)].bits_per_symbol;
        if (in->width < 0) {
            // A width known only when sent: symbols of one bit only.
            if (k != 1)
                return fail("a bitfield of no fixed width in symbols of " + std::to_string(k));
            in->symbols = -1;
            continue;
        }
        if (!irp_.general.msb && in->width % k != 0) {
            return fail("a bitfield of " + std::to_string(in->width) +
                        " bits sent least significant first in symbols of " + std::to_string(k));
        }
        in->symbols = int((bits + in->width) / k - bits / k);
        const Node& field = irp_.pool.node(in->field);
        int64_t data, shift = 0;
        if (bits % k == 0 && in->width % k == 0 && fold(field.a, data) &&
            (field.c < 0 || fold(field.c, shift))) {
            const uint64_t value =
                bitfield_value(uint64_t(data), in->width, shift, field.complement, field.reverse);
            for (int j = 0; j < in->symbols; ++j) {
                const int chunk = irp_.general.msb ? in->symbols - 1 - j : j;
                in->fixed.push_back(uint8_t((value >> (chunk * k)) & low_mask(k)));
            }
        }
        bits += in->width;
    }
    return true;
}

uint8_t Compiler::first_signs(const Program& program, size_t from) const {
    for (size_t i = from; i < program.code.size(); ++i) {
        const Instruction& in = program.code[i];
        switch (in.code) {
            case Code::flash: return FLASH_SIGN;
            case Code::gap:
            case Code::extent: return GAP_SIGN;
            case Code::bits: {
                const uint8_t first = plan_.bitspecs[size_t(in.bitspec)].first_signs;
                if (in.symbols > 0 && first != 0) return first;
                if (in.symbols == 0) continue;
                // Perhaps no symbol at all, or an empty entry: what comes
                // after may come first.
                const uint8_t after = first_signs(program, i + 1);
                return first == 0 || after == 0 ? 0 : uint8_t(first | after);
            }
            default: break;
        }
    }
    return 0;
}

void Compiler::follows(Program& program) {
    for (size_t i = 0; i < program.code.size(); ++i) {
        program.code[i].follow = first_signs(program, i + 1);
    }
}

void Compiler::mark_constant(Program& program) const {
    program.constant = true;
    for (const Instruction& in : program.code) {
        const bool fixed = in.code == Code::bits
                               ? in.symbols >= 0 && plan_.bitspecs[size_t(in.bitspec)].simple
                               : in.code == Code::assign || in.code == Code::begin ||
                                     in.code == Code::end || in.node < 0;
        if (!fixed) program.constant = false;
    }
}

// Names that durations and widths need while a signal is read: they must
// come from definitions and assignments, never from the parameters that the
// signal is read for.
void Compiler::structure() {
    std::vector<uint8_t>& needed = plan_.structural;
    needed.assign(irp_.pool.names(), 0);
    std::vector<int> work;
    auto need = [&](int node) {
        std::vector<int> names;
        irp_.pool.names_in(node, names);
        for (int n : names) {
            if (!needed[size_t(n)]) {
                needed[size_t(n)] = 1;
                work.push_back(n);
            }
        }
    };
    auto scan = [&](const Program& p) {
        for (const Instruction& in : p.code) {
            if (in.code == Code::bits) {
                const Node& field = irp_.pool.node(in.field);
                if (in.width < 0) need(field.b);
            } else if (in.code != Code::assign && in.node >= 0) {
                need(in.node);
            }
        }
    };
    scan(plan_.prefix);
    for (const Program& p : plan_.copies) scan(p);
    scan(plan_.suffix);
    for (const CompiledBitspec& b : plan_.bitspecs) {
        if (b.simple) continue;
        for (const Program& p : b.entries) {
            scan(p);
            for (const Instruction& in : p.code) {
                if (in.code == Code::bits) {
                    plan_.decodable = false;
                    plan_.not_decodable = "a bitspec entry that sends a bitfield of a parameter";
                }
            }
        }
    }
    while (!work.empty()) {
        const int n = work.back();
        work.pop_back();
        if (irp_.parameter(n) != nullptr) {
            plan_.decodable = false;
            plan_.not_decodable =
                "durations or widths that depend on the parameter '" + irp_.pool.name(n) + "'";
        }
        if (const Definition* d = irp_.definition(n)) need(d->node);
        // Every assignment to a needed name makes its value needed too.
        auto assignments = [&](const Program& p) {
            for (const Instruction& in : p.code) {
                if (in.code == Code::assign && in.target == n) need(in.node);
            }
        };
        assignments(plan_.prefix);
        for (const Program& p : plan_.copies) assignments(p);
        assignments(plan_.suffix);
        for (const CompiledBitspec& b : plan_.bitspecs) {
            for (const Program& p : b.entries) assignments(p);
        }
    }
}

bool Compiler::run(std::string& why) {
    if (irp_.pool.names() > MAX_NAMES) {
        why = "more than " + std::to_string(MAX_NAMES) + " names";
        return false;
    }
    assigned_.assign(irp_.pool.names() + 64, 0);
    // Assignments anywhere, bitspec entries included.
    for (const Stream& s : irp_.streams) {
        for (const Item& it : s.items) {
            if (it.kind == ItemKind::assignment) assigned_[size_t(it.target)] = 1;
        }
    }
    // Every name an expression or a duration uses must get a value.
    std::vector<int> used;
    for (size_t i = 0; i < irp_.pool.size(); ++i) {
        const Node& n = irp_.pool.node(int(i));
        if (n.op == Op::name) used.push_back(int(n.value));
    }
    for (const Stream& s : irp_.streams) {
        for (const Item& it : s.items) {
            if (it.kind == ItemKind::duration && it.duration.name >= 0) {
                used.push_back(it.duration.name);
            }
        }
    }
    for (int name : used) {
        if (!assigned_[size_t(name)] && irp_.parameter(name) == nullptr &&
            irp_.definition(name) == nullptr) {
            why = "'" + irp_.pool.name(name) + "' is no parameter and has no definition";
            return false;
        }
    }
    parent_.assign(irp_.streams.size(), -2);
    find_streams(0, -1);
    bool ok = find_repeating() && bitspecs();
    if (ok && repeating_ < 0) {
        bool present = true;
        ok = stream(0, 0, plan_.prefix, present);
        if (ok && !present) plan_.prefix.code.clear();
    } else if (ok) {
        const Stream& r = irp_.streams[size_t(repeating_)];
        plan_.repeating = true;
        plan_.intro_copies = r.infinite ? r.min_copies : 1;
        plan_.ending_copy = subtree_has_variation(repeating_);
        const std::vector<int> path = chain();
        ok = prefix(path, 0, plan_.prefix);
        for (int alt = 0; ok && alt < 3; ++alt) {
            Program& copy = plan_.copies[alt];
            copy.code.push_back(marker(Code::begin));
            ok = items(r.items, r.bitspec, alt, copy, copy.present);
            if (copy.present) {
                copy.code.push_back(marker(Code::end));
            } else {
                copy.code.clear();
            }
        }
        if (!plan_.ending_copy) {
            plan_.copies[2].present = false;
            plan_.copies[2].code.clear();
        }
        if (ok) ok = suffix(path, plan_.suffix);
    }
    if (!ok) {
        why = why_;
        return false;
    }
    for (Program* p :
         {&plan_.prefix, &plan_.copies[0], &plan_.copies[1], &plan_.copies[2], &plan_.suffix}) {
        if (!symbols(*p)) {
            why = why_;
            return false;
        }
        follows(*p);
        mark_constant(*p);
    }
    structure();
    return true;
}

}  // namespace

bool compile(Irp irp, Plan& plan, std::string& why) {
    plan = Plan{};
    plan.irp = std::move(irp);
    Compiler compiler(plan);
    return compiler.run(why);
}

}  // namespace irp
