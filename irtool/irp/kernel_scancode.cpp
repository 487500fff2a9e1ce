#include "irtool/irp/kernel_scancode.h"

#include "irtool/irp/notation.h"
#include "irtool/irp/renderer.h"

namespace irp {

namespace {

// One part of a layout: bits [shift, shift + width) of a parameter (or of
// its complement, or reversed) at bit `at` of the scancode.
struct Term {
    int name;
    int64_t width, shift, at;
    bool complement, reverse;
};

int bits_of(uint64_t max) {
    int bits = 0;
    while (bits < 64 && (max >> bits) != 0) ++bits;
    return bits;
}

struct NoValues : Values {
    bool value_of(int, int64_t&) override { return false; }
};

bool constant(const Pool& pool, int node, int64_t& value) {
    NoValues none;
    return pool.evaluate(node, none, value);
}

// The terms of a layout made of parameters and their bitfields shifted into
// place and put together with |, + or ^.
bool terms(const KernelLayout& k, const Plan& plan, int node, int64_t at, std::vector<Term>& out) {
    const Node& n = k.pool.node(node);
    int64_t c;
    switch (n.op) {
        case Op::bit_or:
        case Op::add:
        case Op::bit_xor: return terms(k, plan, n.a, at, out) && terms(k, plan, n.b, at, out);
        case Op::shift_left:
            return constant(k.pool, n.b, c) && c >= 0 && c < 64 && terms(k, plan, n.a, at + c, out);
        case Op::multiply:
            if (constant(k.pool, n.b, c) && c > 0 && (c & (c - 1)) == 0) {
                return terms(k, plan, n.a, at + bits_of(uint64_t(c)) - 1, out);
            }
            return false;
        case Op::name: {
            const int name = plan.irp.pool.find_name(k.pool.name(int(n.value)));
            const Parameter* p = plan.irp.parameter(name);
            if (p == nullptr) return false;
            out.push_back({name, bits_of(p->max), 0, at, false, false});
            return true;
        }
        case Op::bitfield: {
            int64_t width, shift = 0;
            const Node& data = k.pool.node(n.a);
            if (data.op != Op::name || !constant(k.pool, n.b, width) ||
                (n.c >= 0 && !constant(k.pool, n.c, shift))) {
                return false;
            }
            const int name = plan.irp.pool.find_name(k.pool.name(int(data.value)));
            if (plan.irp.parameter(name) == nullptr) return false;
            out.push_back({name, width, shift, at, n.complement, n.reverse});
            return true;
        }
        case Op::number: return true;  // fixed bits: the scancode read back checks them
        default: return false;
    }
}

// The parameters a condition fixes: NAME==NUMBER (either way round), alone
// or joined by && (M==6 of rc6_6a_32).
void fixed_by(const KernelLayout& k, int node, std::vector<NamedValue>& out) {
    if (node < 0) return;
    const Node& n = k.pool.node(node);
    if (n.op == Op::logical_and) {
        fixed_by(k, n.a, out);
        fixed_by(k, n.b, out);
        return;
    }
    if (n.op != Op::equal) return;
    const Node& a = k.pool.node(n.a);
    const Node& b = k.pool.node(n.b);
    if (a.op == Op::name && b.op == Op::number) {
        out.push_back({k.pool.name(int(a.value)), b.value});
    } else if (b.op == Op::name && a.op == Op::number) {
        out.push_back({k.pool.name(int(b.value)), a.value});
    }
}

}  // namespace

bool compile_kernel_line(const KernelLine& line, const Plan& plan, KernelLayout& out,
                         std::string& why) {
    out = KernelLayout{};
    out.protocol = line.protocol;
    if (!parse_expression(line.layout, out.pool, out.layout, why)) {
        why = "kernel scancode " + line.layout + ": " + why;
        return false;
    }
    if (!line.condition.empty() &&
        !parse_expression(line.condition, out.pool, out.condition, why)) {
        why = "kernel condition " + line.condition + ": " + why;
        return false;
    }
    for (size_t n = 0; n < out.pool.names(); ++n) {
        const int name = plan.irp.pool.find_name(out.pool.name(int(n)));
        if (name < 0 || plan.irp.parameter(name) == nullptr) {
            why = "kernel line: '" + out.pool.name(int(n)) + "' is no parameter";
            return false;
        }
    }
    return true;
}

bool scancode_of(const KernelLayout& k, const std::vector<NamedValue>& parameters,
                 uint64_t& scancode) {
    NamedValues values(k.pool, parameters);
    int64_t v;
    if (k.condition >= 0 && (!k.pool.evaluate(k.condition, values, v) || v == 0)) return false;
    if (!k.pool.evaluate(k.layout, values, v)) return false;
    scancode = uint64_t(v);
    return true;
}

bool parameters_of(const KernelLayout& k, const Plan& plan, uint64_t scancode,
                   std::vector<NamedValue>& parameters) {
    std::vector<Term> parts;
    if (!terms(k, plan, k.layout, 0, parts)) return false;
    Environment env(plan.irp);
    for (const Term& t : parts) {
        uint64_t bits = (t.at >= 64 ? 0 : scancode >> t.at) & low_mask(t.width);
        if (t.reverse) bits = reverse_bits(bits, t.width);
        if (t.complement) bits = ~bits & low_mask(t.width);
        const uint64_t mask = t.shift >= 64 ? 0 : low_mask(t.width) << t.shift;
        env.set_bits(t.name, t.shift >= 64 ? 0 : bits << t.shift, mask);
    }
    std::vector<NamedValue> given;
    for (const Parameter& p : plan.irp.parameters) {
        if (env.known_bits(p.name) == 0) continue;
        given.push_back({plan.irp.pool.name(p.name),
                         int64_t(uint64_t(env.raw(p.name)) & env.known_bits(p.name))});
    }
    // What the condition fixes, where the layout does not send it.
    std::vector<NamedValue> fixed;
    fixed_by(k, k.condition, fixed);
    for (const NamedValue& f : fixed) {
        bool named = false;
        for (const NamedValue& g : given) named = named || g.name == f.name;
        if (!named) given.push_back(f);
    }
    // The others at their defaults, or their least values.
    Environment full(plan.irp);
    std::string why;
    if (!complete_parameters(plan, given, full, why)) {
        for (const Parameter& p : plan.irp.parameters) {
            bool named = false;
            for (const NamedValue& g : given) named = named || g.name == plan.irp.pool.name(p.name);
            if (!named && p.default_node < 0) {
                given.push_back({plan.irp.pool.name(p.name), int64_t(p.min)});
            }
        }
        full = Environment(plan.irp);
        if (!complete_parameters(plan, given, full, why)) return false;
    }
    parameters.clear();
    for (const Parameter& p : plan.irp.parameters) {
        parameters.push_back({plan.irp.pool.name(p.name), full.raw(p.name)});
    }
    uint64_t back;
    return scancode_of(k, parameters, back) && back == scancode;
}

}  // namespace irp
