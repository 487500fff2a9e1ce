// RC5, bi-phase at 36 kHz: bits of two halves of 889 us each (64 carrier
// periods), 1 dark then light, 0 light then dark, most significant first,
// repeated every 113.778 ms. The frame begins with a start bit (1); its first
// half is dark and lies in the gap before.
//   rc5      14 bits: start, field (the inverted bit 6 of the command),
//            toggle, 5 address bits, 6 command bits
//   rc5x_20  20 bits: as rc5 up to the address, then a space of 4 halves
//            (3556 us), 6 command bits and 6 more bits
//   rc5_sz   15 bits (Streamzap): start, a second bit, toggle, 6 address
//            bits, 6 command bits
//
// Fields: address, command (rc5, rc5x: 7 bits, 64 and above are the extended
// commands, sent with the field bit cleared), toggle; rc5x: `extra` the 6
// more bits; rc5_sz: `extra` the second bit. The kernel's scancodes:
//   rc5      address << 8 | command
//   rc5x_20  address << 16 | command << 8 | more bits
//   rc5_sz   second bit << 13 | address << 6 | command
#include "irtool/protocols/coding.h"

namespace {

constexpr uint32_t RC5_HALF_BIT = 889;
constexpr size_t RC5X_GAP_HALVES = 4;  // after the address of rc5x_20

int bits_of(const FrameFields& f) { return f.bits == 15 || f.bits == 20 ? f.bits : 14; }

std::string name(const FrameFields& f) {
    const int bits = bits_of(f);
    return bits == 20 ? "RC5x" : bits == 15 ? "RC5 Streamzap" : "RC5";
}

std::string variant(const FrameFields& f) {
    const int bits = bits_of(f);
    if (bits != 14) return std::to_string(bits) + "-bit";
    return f.extended ? "extended" : "standard";
}

std::vector<FieldValue> field_values(const FrameFields& f) {
    std::vector<FieldValue> values{{"address", f.address, 2}, {"command", f.command, 2}};
    if (bits_of(f) != 14) values.push_back({bits_of(f) == 20 ? "more" : "second", f.extra, 0});
    values.push_back({"toggle", uint32_t(f.toggle), 0});
    return values;
}

bool fill_form(const ProtocolForm&, const std::vector<std::string>&, uint32_t fourth,
               FrameFields& f, std::string&) {
    f.toggle = static_cast<int>(fourth);
    f.extended = f.command >= 64;
    return true;
}

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    switch (bits_of(f)) {
        case 20:
            out = {"rc5x_20",
                   (f.address & 0x1F) << 16 | (f.command & 0x7F) << 8 | (f.extra & 0x3F)};
            break;
        case 15:
            out = {"rc5_sz", (f.extra & 1) << 13 | (f.address & 0x3F) << 6 | (f.command & 0x3F)};
            break;
        default: out = {"rc5", (f.address & 0x1F) << 8 | (f.command & 0x7F)};
    }
    return true;
}

bool from_scancode(const KernelForm& form, uint32_t scancode, FrameFields& f, std::string&) {
    const std::string name = form.name;
    if (name == "rc5_sz") {
        f.bits = 15;
        f.extra = scancode >> 13;
        f.address = (scancode >> 6) & 0x3F;
        f.command = scancode & 0x3F;
        return true;
    }
    f.bits = name == "rc5x_20" ? 20 : 0;
    f.address = name == "rc5x_20" ? scancode >> 16 : (scancode >> 8) & 0x1F;
    f.command = name == "rc5x_20" ? (scancode >> 8) & 0x7F : scancode & 0x7F;
    f.extra = name == "rc5x_20" ? scancode & 0x3F : 0;
    f.extended = f.command >= 64;
    return true;
}

// The frame's bits, most significant first, without the gap of rc5x_20.
uint32_t word_of(const FrameFields& f, int bits) {
    const uint32_t toggle = uint32_t(f.toggle & 1);
    if (bits == 15) {
        return 1u << 14 | (f.extra & 1) << 13 | toggle << 12 | (f.address & 0x3F) << 6 |
               (f.command & 0x3F);
    }
    const uint32_t command = f.command & 0x7F;
    const uint32_t field_bit = (command >> 6) ^ 1;  // the second start bit, cleared for 64..127
    const uint32_t head = 1u << 7 | field_bit << 6 | toggle << 5 | (f.address & 0x1F);
    if (bits == 20) return head << 12 | (command & 0x3F) << 6 | (f.extra & 0x3F);
    return head << 6 | (command & 0x3F);
}

std::vector<uint32_t> encode(const FrameFields& f) {
    const int bits = bits_of(f);
    const uint32_t word = word_of(f, bits);
    std::vector<uint8_t> halves;
    if (bits == 20) {
        push_biphase(halves, word >> 12, 8, false);
        halves.insert(halves.end(), RC5X_GAP_HALVES, 0);
        push_biphase(halves, word, 12, false);
    } else {
        push_biphase(halves, word, bits, false);
    }
    return levels_to_runs(halves, RC5_HALF_BIT);
}

// The frame of `bits` bits from mark `i`, into `word`.
bool decode_bits(const Track& k, size_t i, int bits, Levels& levels, uint32_t& word,
                 IdentifiedFrame& frame, DecodeStop& stop) {
    levels = Levels{};
    // The first half of the first start bit is dark and lies in the gap before.
    const uint64_t before = std::min<uint64_t>(k.t[i], RC5_HALF_BIT);
    levels.level.push_back(0);
    levels.start.push_back(k.t[i] - before);
    BiphaseLayout layout{RC5_HALF_BIT, 2, std::vector<size_t>(size_t(bits), 1), false};
    if (bits == 20) {
        layout.widths.insert(layout.widths.begin() + 8, 0);
        layout.gap_units = RC5X_GAP_HALVES;
        layout.max_units = 2 + int(RC5X_GAP_HALVES);
    }
    if (!expand_biphase(k, i, layout, levels, stop)) return false;
    word = 0;
    frame.symbols.clear();
    size_t at = 0;
    for (size_t width : layout.widths) {
        if (width == 0) {
            at += layout.gap_units;
            continue;
        }
        const int value = biphase_bit(levels, at, 1, false);
        if (value < 0) return Track::stop(stop, i, "half bits");
        word = (word << 1) | uint32_t(value);
        push_bit_symbol(frame, levels, at, 1, value);
        at += 2;
    }
    if (bits == 15 && (word >> 14) != 1) return Track::stop(stop, i, "start bit");
    return true;
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    // No header: the frame must follow a gap (or begin the signal).
    if (i > 0 && k.d[i - 1] <= upper_match_bound(2 * RC5_HALF_BIT)) {
        return Track::stop(stop, i, "no gap before the frame");
    }
    Levels levels;
    uint32_t word = 0;
    int bits = 0;
    for (int candidate : {14, 15, 20}) {
        if (decode_bits(k, i, candidate, levels, word, frame, stop)) {
            bits = candidate;
            break;
        }
    }
    if (bits == 0) return false;
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::rc5;
    if (bits == 15) {
        f.bits = 15;
        f.extra = (word >> 13) & 1;
        f.toggle = int((word >> 12) & 1);
        f.address = (word >> 6) & 0x3F;
        f.command = word & 0x3F;
    } else {
        const uint32_t head = bits == 20 ? word >> 12 : word >> 6;
        const uint32_t field_bit = (head >> 6) & 1;
        f.bits = bits == 20 ? 20 : 0;
        f.toggle = int((head >> 5) & 1);
        f.address = head & 0x1F;
        const uint32_t low = bits == 20 ? (word >> 6) & 0x3F : word & 0x3F;
        f.command = low | ((field_bit ^ 1) << 6);
        f.extra = bits == 20 ? word & 0x3F : 0;
        f.extended = field_bit == 0;
    }
    k.span(frame, i, levels.last_mark);
    frame.start_us = levels.start.front();  // the dark first half bit
    return true;
}

}  // namespace

extern const ProtocolFamily RC5_FAMILY{
    Protocol::rc5,
    "RC5",
    36000,
    113778,
    {{"rc5", 0, 0x1F, 0x7F, "toggle", 1}},
    {{"rc5", 0x1F7F}, {"rc5x_20", 0x1F7F3F}, {"rc5_sz", 0x2FFF}},
    name,
    variant,
    field_values,
    fill_form,
    kernel_scancode,
    from_scancode,
    encode,
    decode,
};
