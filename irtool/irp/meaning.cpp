// The meaning of the symbols a program's runs gave: bitfields into
// parameters, definitions checked, constraints kept until their names are
// known.
#include <cstring>

#include "irtool/irp/reader.h"

namespace irp {

namespace decoding {

// A parameter whose bits are known up to its largest value is known: the
// bits above that were not sent are 0 (T:1 of a toggle T:0..1); those that
// were sent stay, so that the range check refuses a value past the largest
// (F:16 of an F:0..255 that sends 0xE298).
inline void Reader::settle(int name) {
    const Parameter* param = plan_.irp.parameter(name);
    if (param == nullptr || env_.known(name)) return;
    const uint64_t needed = low_mask(64 - __builtin_clzll(param->max | 1));
    const uint64_t known = env_.known_bits(name);
    if ((known & needed) == needed) env_.set(name, int64_t(uint64_t(env_.raw(name)) & known));
}

bool Reader::solve(const Node& field, int64_t width, uint64_t payload) {
    const Pool& pool = plan_.irp.pool;
    int64_t shift = 0;
    if (field.c >= 0 && (!pool.evaluate(field.c, env_, shift) || shift < 0)) return false;
    const uint64_t u = field.reverse ? reverse_bits(payload, width) : payload;
    const uint64_t low = (field.complement ? ~u : u) & low_mask(width);
    const uint64_t mask = shift >= 64 ? 0 : low_mask(width) << shift;
    const uint64_t bits = shift >= 64 ? 0 : low << shift;
    const Node& data = pool.node(field.a);
    if (data.op == Op::name) {
        const int name = int(data.value);
        const bool defined = plan_.irp.definition(name) != nullptr && !env_.known(name);
        if (!defined) {
            const uint64_t known = env_.known_bits(name) & mask;
            if ((uint64_t(env_.raw(name)) & known) != (bits & known)) return false;
            env_.set_bits(name, bits, mask);
            settle(name);
            return true;
        }
    }
    int64_t value;
    if (pool.evaluate(field.a, env_, value)) return ((uint64_t(value) ^ bits) & mask) == 0;
    // An expression of one unknown name and known values (D-1, F*256):
    // that name from the bits; the constraint below checks the rest.
    if (shift == 0 && data.op != Op::name) {
        int unknown_side = -1;
        int64_t other = 0;
        const int sides[2] = {data.a, data.b};
        for (int k = 0; k < 2 && sides[k] >= 0; ++k) {
            const Node& side = pool.node(sides[k]);
            const int other_side = sides[1 - k];
            if (side.op == Op::name && !env_.known(int(side.value)) &&
                plan_.irp.definition(int(side.value)) == nullptr &&
                (other_side < 0 || pool.evaluate(other_side, env_, other))) {
                unknown_side = k;
                break;
            }
        }
        if (unknown_side >= 0) {
            const int name = int(pool.node(sides[unknown_side]).value);
            const int64_t v = int64_t(low);
            bool solved = true;
            int64_t x = 0;
            switch (data.op) {
                case Op::add: x = v - other; break;
                case Op::subtract: x = unknown_side == 0 ? v + other : other - v; break;
                case Op::multiply:
                    solved = other != 0 && v % other == 0;
                    if (solved) x = v / other;
                    break;
                case Op::bit_xor: x = v ^ other; break;
                case Op::shift_left:
                    solved = unknown_side == 0 && other >= 0 && other < 64;
                    if (solved) x = int64_t(uint64_t(v) >> other);
                    break;
                case Op::negate: x = int64_t((0 - uint64_t(v)) & low_mask(width)); break;
                case Op::bit_not: x = int64_t(~uint64_t(v) & low_mask(width)); break;
                default: solved = false;
            }
            if (solved) env_.set(name, x);
        }
    }
    Constraint c{field.a, mask, bits, {}};
    freeze(field.a, c.frozen, 0);
    deferred_.push_back(std::move(c));
    return true;
}

void Reader::freeze(int node, std::vector<std::pair<int, int64_t>>& frozen, int depth) {
    std::vector<int> names;
    plan_.irp.pool.names_in(node, names);
    for (int name : names) {
        if (plan_.irp.parameter(name) != nullptr) continue;
        if (env_.known(name)) {
            bool seen = false;
            for (const auto& f : frozen) seen = seen || f.first == name;
            if (!seen) frozen.push_back({name, env_.raw(name)});
        } else if (const Definition* d = plan_.irp.definition(name)) {
            if (depth < 16) freeze(d->node, frozen, depth + 1);
        }
    }
}

bool Reader::constraints_hold() {
    for (const Constraint& c : deferred_) {
        int64_t value;
        Frozen values(c.frozen, env_);
        if (!plan_.irp.pool.evaluate(c.node, values, value) ||
            ((uint64_t(value) ^ c.bits) & c.mask) != 0) {
            return false;
        }
    }
    return true;
}

bool Reader::check_deferred(bool all) {
    size_t kept = 0;
    for (size_t i = 0; i < deferred_.size(); ++i) {
        Constraint& c = deferred_[i];
        int64_t value;
        Frozen values(c.frozen, env_);
        if (plan_.irp.pool.evaluate(c.node, values, value)) {
            if (((uint64_t(value) ^ c.bits) & c.mask) != 0) return false;
            continue;
        }
        if (all) return false;
        if (kept != i) deferred_[kept] = std::move(c);
        ++kept;
    }
    deferred_.resize(kept);
    return true;
}

bool Reader::meaning(const Program& program, const uint8_t* symbols, size_t count) {
    const Pool& pool = plan_.irp.pool;
    const bool msb = plan_.irp.general.msb;
    // Where the bitfields stand in the symbols: symbol `t`, and most
    // significant first bit `used` of it.
    size_t t = 0;
    int used = 0;
    for (const Instruction& in : program.code) {
        if (in.code == Code::assign) {
            int64_t v;
            if (pool.evaluate(in.node, env_, v)) {
                env_.set(in.target, v);
            } else {
                env_.forget(in.target);
            }
            continue;
        }
        if (in.code != Code::bits) continue;
        const Node& field = pool.node(in.field);
        const int k = plan_.bitspecs[size_t(in.bitspec)].bits_per_symbol;
        int64_t width = in.width;
        if (width < 0 && (!pool.evaluate(field.b, env_, width) || width < 0 || width > 64)) {
            return false;
        }
        uint64_t payload = 0;
        if (k == 1 && used == 0) {
            // Symbols of one bit, eight at a time: each byte 0 or 1, gathered
            // into one byte by a multiplication (first symbol highest for
            // msb, lowest for lsb).
            const size_t n = size_t(width);
            if (t + n > count) return false;
            size_t j = 0;
            for (; j + 8 <= n; j += 8) {
                uint64_t eight;
                std::memcpy(&eight, symbols + t + j, 8);
                if (msb) {
                    payload = (payload << 8) | ((eight * 0x8040201008040201ull) >> 56);
                } else {
                    payload |= ((eight * 0x0102040810204080ull) >> 56) << j;
                }
            }
            for (; j < n; ++j) {
                if (msb) {
                    payload = (payload << 1) | symbols[t + j];
                } else {
                    payload |= uint64_t(symbols[t + j]) << j;
                }
            }
            t += n;
        } else if (msb) {
            for (int64_t bit = 0; bit < width; ++bit) {
                if (t >= count) return false;
                payload = (payload << 1) | ((symbols[t] >> (k - 1 - used)) & 1);
                if (++used == k) {
                    used = 0;
                    ++t;
                }
            }
        } else {
            const size_t n = size_t(width / k);
            if (t + n > count) return false;
            for (size_t j = 0; j < n; ++j) payload |= uint64_t(symbols[t + j]) << (k * int(j));
            t += n;
        }
        if (!solve(field, width, payload)) return false;
    }
    return check_deferred(false);
}

}  // namespace decoding

}  // namespace irp
