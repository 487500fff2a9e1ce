// RC6, bi-phase at 36 kHz with T = 444 us (16 carrier periods): a leader of
// 6T light and 2T dark, a start bit (1), 3 mode bits, a trailer bit of
// double width, then the data bits; each half T long, 1 light then dark, 0
// dark then light, most significant first. Frames repeat every 106.667 ms.
//   rc6_0      mode 0: the trailer bit is the toggle; 16 data bits, address
//              then command
//   rc6_6a_20, rc6_6a_24, rc6_6a_32
//              mode 6A (mode bits 110, trailer 0): 20, 24 or 32 data bits
//   rc6_mce    mode 6A of 32 bits whose top 16 are 0x800f (Microsoft's
//              Media Center remotes): bit 15 is the toggle
//
// Fields: mode 0 address 8 bits, command 8 bits, toggle; mode 6A (`bits` 20,
// 24 or 32) address the bits above the low 16, command the low 16 (MCE: 15),
// toggle. The kernel's scancodes are the data bits as sent, with the MCE
// toggle bit cleared; a 32-bit frame with the top 16 bits 0x800f is always
// rc6_mce.
#include "irtool/protocols/coding.h"
#include "irtool/protocols/hex.h"

namespace {

constexpr uint32_t RC6_UNIT = 444;
constexpr uint32_t RC6_LEADER_MARK = 2666;
constexpr uint32_t RC6_LEADER_SPACE = 889;
constexpr uint32_t MCE_VENDOR = 0x800F;
constexpr uint32_t MCE_TOGGLE = 0x8000;

bool mce(const FrameFields& f) { return f.bits == 32 && f.address == MCE_VENDOR; }

std::string name(const FrameFields& f) { return f.bits == 0 ? "RC6 mode 0" : "RC6 mode 6A"; }

std::string variant(const FrameFields& f) {
    if (f.bits == 0) return "standard";
    return mce(f) ? "MCE" : std::to_string(f.bits) + "-bit";
}

std::vector<FieldValue> field_values(const FrameFields& f) {
    const int digits = f.bits == 0 ? 2 : 4;
    return {{"address", f.address, digits},
            {"command", f.command, digits},
            {"toggle", uint32_t(f.toggle), 0}};
}

bool fill_form(const ProtocolForm&, const std::vector<std::string>&, uint32_t fourth,
               FrameFields& f, std::string&) {
    f.toggle = static_cast<int>(fourth);
    return true;
}

uint32_t data_of(const FrameFields& f) {
    switch (f.bits) {
        case 20: return (f.address & 0xF) << 16 | (f.command & 0xFFFF);
        case 24: return (f.address & 0xFF) << 16 | (f.command & 0xFFFF);
        case 32: {
            const uint32_t toggle = mce(f) && f.toggle ? MCE_TOGGLE : 0;
            return (f.address & 0xFFFF) << 16 | (f.command & 0xFFFF) | toggle;
        }
        default: return (f.address & 0xFF) << 8 | (f.command & 0xFF);
    }
}

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    if (mce(f)) {
        out = {"rc6_mce", data_of(f) & ~MCE_TOGGLE};
        return true;
    }
    const char* name = f.bits == 20   ? "rc6_6a_20"
                       : f.bits == 24 ? "rc6_6a_24"
                       : f.bits == 32 ? "rc6_6a_32"
                                      : "rc6_0";
    out = {name, data_of(f)};
    return true;
}

void fields_of_data(uint32_t data, int bits, FrameFields& f) {
    f.bits = bits;
    if (bits == 0) {
        f.address = (data >> 8) & 0xFF;
        f.command = data & 0xFF;
        return;
    }
    f.address = data >> 16;
    f.command = data & 0xFFFF;
    if (mce(f)) {
        f.toggle = (data & MCE_TOGGLE) ? 1 : 0;
        f.command &= ~MCE_TOGGLE;
    }
}

bool from_scancode(const KernelForm& form, uint32_t scancode, FrameFields& f, std::string& why) {
    const std::string name = form.name;
    const bool vendor = scancode >> 16 == MCE_VENDOR;
    if (name == "rc6_6a_32" && vendor) {
        why = "scancode " + lower_hex(scancode) +
              " is the MCE frame's: rc6_mce:" + lower_hex(scancode & ~MCE_TOGGLE);
        return false;
    }
    if (name == "rc6_mce" && !vendor) {
        why = "scancode " + lower_hex(scancode) +
              " is no MCE frame's (the top 16 bits are 0x800f): rc6_6a_32:" + lower_hex(scancode);
        return false;
    }
    const int bits = name == "rc6_0" ? 0 : name == "rc6_6a_20" ? 20 : name == "rc6_6a_24" ? 24 : 32;
    fields_of_data(scancode, bits, f);
    return true;
}

std::vector<uint32_t> encode(const FrameFields& f) {
    std::vector<uint8_t> units;
    push_biphase(units, 1, 1, true);                    // start bit
    push_biphase(units, f.bits == 0 ? 0 : 6, 3, true);  // mode 0 or 6
    const uint32_t trailer = f.bits == 0 ? uint32_t(f.toggle & 1) : 0;
    push_biphase(units, trailer, 1, true, 2);  // double width
    push_biphase(units, data_of(f), f.bits == 0 ? 16 : f.bits, true);
    std::vector<uint32_t> runs{RC6_LEADER_MARK, RC6_LEADER_SPACE};
    // The start bit begins light, so the leader's space never merges with it.
    for (uint32_t run : levels_to_runs(units, RC6_UNIT)) runs.push_back(run);
    return runs;
}

// The frame with `data_bits` data bits after the leader at run `i`.
bool decode_length(const Track& k, size_t i, size_t data_bits, Levels& levels, DecodeStop& stop) {
    levels = Levels{};
    // Start bit, 3 mode bits, the trailer bit of double width, the data bits.
    std::vector<size_t> widths(5 + data_bits, 1);
    widths[4] = 2;
    const BiphaseLayout layout{RC6_UNIT, 3, widths, true};
    return expand_biphase(k, i + 2, layout, levels, stop);
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    if (!k.matches(i, RC6_LEADER_MARK)) return Track::stop(stop, i, "leader mark");
    if (!k.matches(i + 1, RC6_LEADER_SPACE)) return Track::stop(stop, i + 1, "leader space");
    Levels levels;
    size_t data_bits = 0;
    for (size_t candidate : {16, 20, 24, 32}) {
        if (decode_length(k, i, candidate, levels, stop)) {
            data_bits = candidate;
            break;
        }
    }
    if (data_bits == 0) return false;
    frame.symbols = {{k.t[i], k.t[i + 2], "leader"}};
    if (biphase_bit(levels, 0, 1, true) != 1) return Track::stop(stop, i + 2, "start bit");
    push_bit_symbol(frame, levels, 0, 1, 1, "start");
    uint32_t mode = 0;
    for (size_t bit = 0; bit < 3; ++bit) {
        const int value = biphase_bit(levels, 2 + 2 * bit, 1, true);
        mode = mode << 1 | uint32_t(value);
        push_bit_symbol(frame, levels, 2 + 2 * bit, 1, value);
    }
    const int trailer = biphase_bit(levels, 8, 2, true);
    push_bit_symbol(frame, levels, 8, 2, trailer);
    if (mode == 0 ? data_bits != 16 : mode != 6 || trailer != 0 || data_bits == 16) {
        return Track::stop(stop, i + 2, "mode bits");
    }
    uint32_t data = 0;
    for (size_t bit = 0; bit < data_bits; ++bit) {
        const int value = biphase_bit(levels, 12 + 2 * bit, 1, true);
        data = (data << 1) | uint32_t(value);
        push_bit_symbol(frame, levels, 12 + 2 * bit, 1, value);
    }
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::rc6;
    if (mode == 0) f.toggle = trailer;
    fields_of_data(data, mode == 0 ? 0 : int(data_bits), f);
    k.span(frame, i, levels.last_mark);
    return true;
}

}  // namespace

extern const ProtocolFamily RC6_FAMILY{
    Protocol::rc6,
    "RC6",
    36000,
    106667,
    {{"rc6", 0, 0xFF, 0xFF, "toggle", 1}},
    {{"rc6_0", 0xFFFF},
     {"rc6_6a_20", 0xFFFFF},
     {"rc6_6a_24", 0xFFFFFF},
     {"rc6_6a_32", 0xFFFFFFFF},
     {"rc6_mce", 0xFFFF7FFF}},
    name,
    variant,
    field_values,
    fill_form,
    kernel_scancode,
    from_scancode,
    encode,
    decode,
};
