// NEC, pulse distance at 38 kHz with a unit of 562.5 us: a header of 9000
// mark and 4500 space, 32 bits least significant first (address, its
// complement, command, its complement), each a 560 mark and a space of 560
// (0) or 1690 (1), and a closing 560 mark. A held button sends repeat frames
// of 9000 mark, 2250 space, 560 mark every 108 ms.
//
// Fields: address 8 bits (standard) or 16 bits (extended: the second byte is
// no complement of the first), command 8 bits; 32-bit frames (nec32) carry
// no complements at all: address 16 bits and command 16 bits as sent, the
// first byte low.
//
// The kernel's scancodes, as its NEC decoder reports them:
//   nec    address << 8 | command
//   necx   first byte << 16 | second byte << 8 | command
//   nec32  second byte << 24 | first byte << 16 | fourth byte << 8 | third byte
// It takes any frame whose command check fails for nec32, and so do we: an
// NEC frame with a broken command check is an nec32 frame, not an error.
#include "irtool/protocols/coding.h"
#include "irtool/protocols/nec_like.h"

namespace {

// The kernel's NEC decoder: a unit of 563, bits within half of it (iMON
// remotes send 0-bit spaces of 375).
constexpr uint32_t NEC_KERNEL_MARGIN = 281;
constexpr PulseDistanceTiming NEC_TIMING{9000, 4500, 560, 560, 1690, 32, NEC_KERNEL_MARGIN};
constexpr uint32_t NEC_REPEAT_SPACE = 2250;  // 9000 mark, 2250 space, 560 mark

std::string name(const FrameFields&) { return "NEC"; }

std::string variant(const FrameFields& f) {
    if (f.repeat) return "repeat";
    if (f.bits == 32) return "32-bit";
    return f.extended ? "extended" : "standard";
}

std::vector<FieldValue> field_values(const FrameFields& f) {
    if (f.repeat) return {};
    if (f.bits == 32) return {{"address", f.address, 4}, {"command", f.command, 4}};
    return {{"address", f.address, f.extended ? 4 : 2}, {"command", f.command, 2}};
}

bool fill_form(const ProtocolForm& form, const std::vector<std::string>& parts, uint32_t,
               FrameFields& f, std::string& why) {
    f.extended = form.variant == 1;
    f.bits = form.variant == 32 ? 32 : 0;
    return nec_like_form_check(f, parts, "nec", why);
}

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    if (f.repeat) return false;
    return nec_like_scancode(nec_like_bytes(f), out);
}

bool from_scancode(const KernelForm& form, uint32_t scancode, FrameFields& f, std::string& why) {
    return nec_like_from_scancode(form, scancode, Protocol::nec, f, why);
}

std::vector<uint32_t> encode(const FrameFields& f) {
    if (f.repeat) return {NEC_TIMING.header_mark, NEC_REPEAT_SPACE, NEC_TIMING.bit_mark};
    return encode_pulse_distance(NEC_TIMING, nec_like_bytes(f).word(), true);
}

bool decode_repeat(const Track& k, size_t i, IdentifiedFrame& frame, DecodeStop& stop) {
    if (!k.matches(i, NEC_TIMING.header_mark)) return Track::stop(stop, i, "header mark");
    if (!k.matches(i + 1, NEC_REPEAT_SPACE)) return Track::stop(stop, i + 1, "repeat space");
    if (!k.matches(i + 2, NEC_TIMING.bit_mark, NEC_TIMING.bit_margin)) {
        return Track::stop(stop, i + 2, "closing mark");
    }
    if (!k.ends_at(i + 3, NEC_REPEAT_SPACE)) return Track::stop(stop, i + 3, "no gap after");
    frame.fields = FrameFields{};
    frame.fields.protocol = Protocol::nec;
    frame.fields.repeat = true;
    frame.symbols = {{k.t[i], k.t[i + 2], "header"}, {k.t[i + 2], k.t[i + 3], "stop"}};
    k.span(frame, i, i + 2);
    return true;
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    if (k.matches(i + 1, NEC_REPEAT_SPACE) && !k.matches(i + 1, NEC_TIMING.header_space)) {
        return decode_repeat(k, i, frame, stop);
    }
    uint64_t data;
    if (!decode_pulse_distance(k, i, NEC_TIMING, true, data, frame, stop)) return false;
    frame.fields = nec_like_fields(Protocol::nec, NecBytes::of(data));
    return true;
}

}  // namespace

extern const ProtocolFamily NEC_FAMILY{
    Protocol::nec,
    "NEC",
    38000,
    108000,
    {{"nec", 0, 0xFF, 0xFF, nullptr, 0},
     {"necx", 1, 0xFFFF, 0xFF, nullptr, 0},
     {"nec32", 32, 0xFFFF, 0xFFFF, nullptr, 0}},
    {{"nec", 0xFFFF}, {"necx", 0xFFFFFF}, {"nec32", 0xFFFFFFFF}},
    name,
    variant,
    field_values,
    fill_form,
    kernel_scancode,
    from_scancode,
    encode,
    decode,
};
