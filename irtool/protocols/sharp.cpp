// Sharp, pulse distance at 38 kHz with a unit of 40 us: 15 bits least
// significant first (5 address bits, 8 command bits, an expansion bit 1 and
// a check bit 0), each a 320 mark and a space of 680 (0) or 1680 (1), and a
// closing 320 mark; then after a space of 40 ms the same address with the
// command inverted, expansion 0 and check 1. The two halves are one frame.
//
// Fields: address 5 bits, command 8 bits. The kernel's scancode:
//   sharp  address << 8 | command
#include "irtool/protocols/coding.h"

namespace {

// The kernel takes the marks within half of theirs, 160.
constexpr PulseDistanceTiming SHARP_TIMING{0, 0, 320, 680, 1680, 15, 160};
constexpr uint32_t SHARP_ECHO_SPACE = 40000;
// The kernel's decoder takes the echo space within a quarter of it.
constexpr uint32_t SHARP_ECHO_MARGIN = 10000;
constexpr uint32_t SHARP_ECHO_FLIP = 0xFF << 5 | 3 << 13;  // command, expansion, check

std::string name(const FrameFields&) { return "Sharp"; }

std::vector<FieldValue> field_values(const FrameFields& f) {
    return {{"address", f.address, 2}, {"command", f.command, 2}};
}

std::vector<uint32_t> encode(const FrameFields& f) {
    const uint32_t word = (f.address & 0x1F) | (f.command & 0xFF) << 5 | 1u << 13;
    std::vector<uint32_t> runs = encode_pulse_distance(SHARP_TIMING, word, false);
    runs.push_back(SHARP_ECHO_SPACE);
    for (uint32_t run : encode_pulse_distance(SHARP_TIMING, word ^ SHARP_ECHO_FLIP, false)) {
        runs.push_back(run);
    }
    return runs;
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    uint64_t word, echo;
    if (!decode_pulse_distance(k, i, SHARP_TIMING, false, word, frame, stop)) return false;
    if ((word >> 13) != 1) return Track::stop(stop, i + 2 * 13, "expansion and check bits");
    const size_t gap = frame.last_run + 1;
    if (!k.matches(gap, SHARP_ECHO_SPACE, SHARP_ECHO_MARGIN)) {
        return Track::stop(stop, gap, "echo space");
    }
    std::vector<FrameSymbol> symbols = std::move(frame.symbols);
    if (!decode_pulse_distance(k, gap + 1, SHARP_TIMING, false, echo, frame, stop)) return false;
    if ((word ^ echo) != SHARP_ECHO_FLIP) return Track::stop(stop, gap + 1, "echo check");
    symbols.insert(symbols.end(), frame.symbols.begin(), frame.symbols.end());
    frame.symbols = std::move(symbols);
    k.span(frame, i, frame.last_run);
    frame.fields = FrameFields{};
    frame.fields.protocol = Protocol::sharp;
    frame.fields.address = word & 0x1F;
    frame.fields.command = (word >> 5) & 0xFF;
    return true;
}

}  // namespace

extern const ProtocolFamily SHARP_FAMILY{
    Protocol::sharp,
    "Sharp",
    38000,
    110000,
    {{"sharp", 0, 0x1F, 0xFF, nullptr, 0}},
    {{"sharp", 0x1FFF}},
    name,
    standard_variant,
    field_values,
    no_more_fields,
    address_command_scancode,
    address_command_of_scancode,
    encode,
    decode,
};
