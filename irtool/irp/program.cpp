// A protocol's stream cut into parts (prefix, copies, suffix), and what
// decoding needs of each: the signs that may follow an instruction, whether
// it is constant, the names durations need.
#include <algorithm>

#include "irtool/irp/environment.h"
#include "irtool/irp/program_compiler.h"

namespace irp {

namespace compiling {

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
    // Room for a program of every item and a mark at each stream's ends, so
    // that most programs never grow.
    size_t room = 0;
    for (const Stream& s : irp_.streams) room += s.items.size() + 2;
    plan_.prefix.code.reserve(room);
    for (Program& copy : plan_.copies) copy.code.reserve(room);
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

}  // namespace compiling

bool compile(Irp irp, Plan& plan, std::string& why) {
    plan = Plan{};
    plan.irp = std::move(irp);
    compiling::Compiler compiler(plan);
    return compiler.run(why);
}

}  // namespace irp
