// Panasonic (Kaseikyo), pulse distance at 36.7 kHz with T = 432 us: a header
// of 8T mark and 4T space, 48 bits least significant first, each a T mark and
// a space of T (0) or 3T (1), and a closing T mark. The bits: a 16-bit vendor
// (0x2002 for Panasonic), the vendor's parity in 4 bits, a 12-bit address, an
// 8-bit command and a check byte, the exclusive or of the three bytes before.
//
// The kernel has no decoder or scancode for it.
#include "irtool/protocols/coding.h"

namespace {

constexpr PulseDistanceTiming PANASONIC_TIMING{3456, 1728, 432, 432, 1296, 48, 0};

uint8_t vendor_parity(uint16_t v) { return ((v >> 12) ^ (v >> 8) ^ (v >> 4) ^ v) & 0x0F; }

std::string name(const FrameFields& f) { return f.vendor == 0x2002 ? "Panasonic" : "Kaseikyo"; }

std::string variant(const FrameFields&) { return "48-bit"; }

std::vector<FieldValue> field_values(const FrameFields& f) {
    return {{"vendor", f.vendor, 4}, {"address", f.address, 3}, {"command", f.command, 2}};
}

std::vector<uint32_t> encode(const FrameFields& f) {
    const uint16_t v = f.vendor;
    const uint8_t b2 = static_cast<uint8_t>(vendor_parity(v) | ((f.address & 0x0F) << 4));
    const uint8_t b3 = static_cast<uint8_t>(f.address >> 4);
    const uint8_t b4 = static_cast<uint8_t>(f.command);
    const uint8_t b5 = b2 ^ b3 ^ b4;
    const uint64_t data = uint64_t(v) | (uint64_t(b2) << 16) | (uint64_t(b3) << 24) |
                          (uint64_t(b4) << 32) | (uint64_t(b5) << 40);
    return encode_pulse_distance(PANASONIC_TIMING, data, true);
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    uint64_t data;
    if (!decode_pulse_distance(k, i, PANASONIC_TIMING, true, data, frame, stop)) return false;
    const uint16_t vendor = static_cast<uint16_t>(data & 0xFFFF);
    const uint8_t b2 = uint8_t(data >> 16), b3 = uint8_t(data >> 24), b4 = uint8_t(data >> 32);
    if ((b2 & 0x0F) != vendor_parity(vendor)) return Track::stop(stop, i + 2 + 32, "vendor parity");
    if (uint8_t(data >> 40) != (b2 ^ b3 ^ b4)) return Track::stop(stop, i + 2 + 80, "check byte");
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::panasonic;
    f.vendor = vendor;
    f.address = (b2 >> 4) | (uint32_t(b3) << 4);
    f.command = b4;
    return true;
}

}  // namespace

extern const ProtocolFamily PANASONIC_FAMILY{
    Protocol::panasonic,
    "Panasonic",
    36700,
    130000,
    {{"panasonic", 0, 0xFFF, 0xFF, nullptr, 0}},
    {},
    name,
    variant,
    field_values,
    no_more_fields,
    no_scancode,
    no_frame_of_scancode,
    encode,
    decode,
};
