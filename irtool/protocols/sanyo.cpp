// Sanyo (LC7461), NEC's timings at 38 kHz with a unit of 562.5 us: a header
// of 9000 mark and 4500 space, 42 bits least significant first (13 address
// bits, their complement, 8 command bits, their complement), each a 560 mark
// and a space of 560 (0) or 1690 (1), and a closing 560 mark.
//
// Fields: address 13 bits, command 8 bits. The kernel's scancode:
//   sanyo  address << 8 | command
// Its decoder checks the command's complement only; so does ours.
#include "irtool/protocols/coding.h"

namespace {

constexpr uint32_t SANYO_KERNEL_MARGIN = 281;  // half the unit
constexpr PulseDistanceTiming SANYO_TIMING{9000, 4500, 560, 560, 1690, 42, SANYO_KERNEL_MARGIN};

std::string name(const FrameFields&) { return "Sanyo"; }

std::vector<FieldValue> field_values(const FrameFields& f) {
    return {{"address", f.address, 4}, {"command", f.command, 2}};
}

std::vector<uint32_t> encode(const FrameFields& f) {
    const uint64_t address = f.address & 0x1FFF, command = f.command & 0xFF;
    const uint64_t data =
        address | (~address & 0x1FFF) << 13 | command << 26 | (~command & 0xFF) << 34;
    return encode_pulse_distance(SANYO_TIMING, data, true);
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    uint64_t data;
    if (!decode_pulse_distance(k, i, SANYO_TIMING, true, data, frame, stop)) return false;
    const uint32_t command = (data >> 26) & 0xFF;
    if (((data >> 34) & 0xFF) != (~command & 0xFF)) {
        return Track::stop(stop, i + 2 + 2 * 34, "command check");
    }
    frame.fields = FrameFields{};
    frame.fields.protocol = Protocol::sanyo;
    frame.fields.address = data & 0x1FFF;
    frame.fields.command = command;
    return true;
}

}  // namespace

extern const ProtocolFamily SANYO_FAMILY{
    Protocol::sanyo,
    "Sanyo",
    38000,
    108000,
    {{"sanyo", 0, 0x1FFF, 0xFF, nullptr, 0}},
    {{"sanyo", 0x1FFFFF}},
    name,
    standard_variant,
    field_values,
    no_more_fields,
    address_command_scancode,
    address_command_of_scancode,
    encode,
    decode,
};
