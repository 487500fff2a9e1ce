// JVC, pulse distance at 38 kHz with a unit of 525 us: a header of 8400 mark
// and 4200 space, 16 bits least significant first (address, command), each a
// 525 mark and a space of 525 (0) or 1575 (1), and a closing 525 mark. A
// held button repeats the frame without its header every 60 ms.
//
// Fields: address 8 bits, command 8 bits. The kernel's scancode:
//   jvc  address << 8 | command
#include "irtool/protocols/coding.h"

namespace {

// The kernel's JVC decoder takes the bits within half its unit of 525.
constexpr PulseDistanceTiming JVC_TIMING{8400, 4200, 525, 525, 1575, 16, 262};

std::string name(const FrameFields&) { return "JVC"; }

std::string variant(const FrameFields& f) { return f.repeat ? "repeat" : "standard"; }

std::vector<FieldValue> field_values(const FrameFields& f) {
    if (f.repeat) return {};
    return {{"address", f.address, 2}, {"command", f.command, 2}};
}

std::vector<uint32_t> encode(const FrameFields& f) {
    return encode_pulse_distance(JVC_TIMING, (f.address & 0xFF) | ((f.command & 0xFF) << 8),
                                 !f.repeat);
}

bool decode(const Track& k, size_t i, const IdentifiedFrame* previous, IdentifiedFrame& frame,
            DecodeStop& stop) {
    uint64_t data;
    // The frame again without its header, right after one of JVC.
    const bool repeat = !k.matches(i, JVC_TIMING.header_mark) && previous != nullptr &&
                        previous->fields.protocol == Protocol::jvc && previous->last_run + 2 == i;
    if (!decode_pulse_distance(k, i, JVC_TIMING, !repeat, data, frame, stop)) return false;
    frame.fields = FrameFields{};
    frame.fields.protocol = Protocol::jvc;
    frame.fields.repeat = repeat;
    frame.fields.address = uint8_t(data);
    frame.fields.command = uint8_t(data >> 8);
    return true;
}

}  // namespace

extern const ProtocolFamily JVC_FAMILY{
    Protocol::jvc,
    "JVC",
    38000,
    60000,
    {{"jvc", 0, 0xFF, 0xFF, nullptr, 0}},
    {{"jvc", 0xFFFF}},
    name,
    variant,
    field_values,
    no_more_fields,
    address_command_scancode,
    address_command_of_scancode,
    encode,
    decode,
};
