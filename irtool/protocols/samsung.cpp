// Samsung, NEC's frame with a header of 4500 mark and 4500 space at 38 kHz:
// 32 bits least significant first (address, the address again, command, its
// complement), each a 560 mark and a space of 560 (0) or 1690 (1), and a
// closing 560 mark.
//
// Fields: address 8 bits (16 when extended: the second byte is no copy of the
// first), command 8 bits. The kernel's NEC decoder takes these frames too and
// reports them as nec or necx (irtool/protocols/nec_like.h); the kernel has
// no name of its own for them.
#include "irtool/protocols/coding.h"
#include "irtool/protocols/nec_like.h"

namespace {

constexpr uint32_t NEC_KERNEL_MARGIN = 281;  // as the kernel's NEC decoder takes them
constexpr PulseDistanceTiming SAMSUNG_TIMING{4500, 4500, 560, 560, 1690, 32, NEC_KERNEL_MARGIN};

std::string name(const FrameFields&) { return "Samsung"; }

std::string variant(const FrameFields& f) { return f.extended ? "extended" : "standard"; }

std::vector<FieldValue> field_values(const FrameFields& f) {
    return {{"address", f.address, f.extended ? 4 : 2}, {"command", f.command, 2}};
}

bool fill_form(const ProtocolForm& form, const std::vector<std::string>& parts, uint32_t,
               FrameFields& f, std::string& why) {
    f.extended = form.variant == 1;
    return nec_like_form_check(f, parts, "samsung", why);
}

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    return nec_like_scancode(nec_like_bytes(f), out);
}

std::vector<uint32_t> encode(const FrameFields& f) {
    FrameFields sent = f;
    sent.bits = 0;
    return encode_pulse_distance(SAMSUNG_TIMING, nec_like_bytes(sent).word(), true);
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    uint64_t data;
    if (!decode_pulse_distance(k, i, SAMSUNG_TIMING, true, data, frame, stop)) return false;
    const NecBytes bytes = NecBytes::of(data);
    if (!bytes.command_checked()) return Track::stop(stop, i + 2 + 48, "command check");
    frame.fields = nec_like_fields(Protocol::samsung, bytes);
    return true;
}

}  // namespace

extern const ProtocolFamily SAMSUNG_FAMILY{
    Protocol::samsung,
    "Samsung",
    38000,
    108000,
    {{"samsung", 0, 0xFF, 0xFF, nullptr, 0}, {"samsungx", 1, 0xFFFF, 0xFF, nullptr, 0}},
    {},
    name,
    variant,
    field_values,
    fill_form,
    kernel_scancode,
    no_frame_of_scancode,
    encode,
    decode,
};
