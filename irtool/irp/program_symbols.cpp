// A plan's bitspecs compiled: entries of fixed durations (and of fixed
// bitfields through a bitspec of their own) made durations, the kind of
// each (pulse distance, one-sided); and the symbols each bitfield sends,
// fixed ones known.
#include "irtool/irp/program_compiler.h"

namespace irp {

namespace compiling {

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

}  // namespace compiling

}  // namespace irp
