// RC-MM (Philips), at 36 kHz with a unit of 166.7 us: a header of 417 mark
// and 278 space, then two bits per symbol, most significant first, each a
// 167 mark and a space of 278 (00), 444 (01), 611 (10) or 778 (11), and a
// closing 167 mark. 12, 24 or 32 bits.
//
// Fields: `bits`, and `command` the bits as sent; a 32-bit frame whose bits
// 18 and 19 are not both set carries a toggle in bit 15. The kernel's
// scancodes are the bits (32: with the toggle bit cleared):
//   rc-mm-12, rc-mm-24, rc-mm-32
#include "irtool/protocols/coding.h"
#include "irtool/protocols/hex.h"

namespace {

constexpr uint32_t RCMM_HEADER_MARK = 417;
constexpr uint32_t RCMM_HEADER_SPACE = 278;
constexpr uint32_t RCMM_MARK = 167;
constexpr uint32_t RCMM_SPACES[4] = {278, 444, 611, 778};
// The kernel's decoder takes the header within a unit and the symbols
// within half of one.
constexpr uint32_t RCMM_HEADER_MARGIN = 166;
constexpr uint32_t RCMM_MARGIN = 83;
constexpr uint32_t RCMM_TOGGLE = 0x8000;

bool has_toggle(const FrameFields& f) { return f.bits == 32 && (f.command & 0xC0000) != 0xC0000; }

int bits_of(const FrameFields& f) { return f.bits == 24 || f.bits == 32 ? f.bits : 12; }

std::string name(const FrameFields&) { return "RC-MM"; }

std::string variant(const FrameFields& f) { return std::to_string(bits_of(f)) + "-bit"; }

std::vector<FieldValue> field_values(const FrameFields& f) {
    std::vector<FieldValue> values{{"data", f.command, bits_of(f) / 4}};
    if (has_toggle(f)) values.push_back({"toggle", uint32_t(f.toggle), 0});
    return values;
}

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    const int bits = bits_of(f);
    out = {bits == 12 ? "rc-mm-12" : bits == 24 ? "rc-mm-24" : "rc-mm-32", f.command};
    return true;
}

bool from_scancode(const KernelForm& form, uint32_t scancode, FrameFields& f, std::string& why) {
    const std::string name = form.name;
    f.bits = name == "rc-mm-12" ? 12 : name == "rc-mm-24" ? 24 : 32;
    f.command = scancode;
    if (has_toggle(f) && (scancode & RCMM_TOGGLE) != 0) {
        why = "scancode " + lower_hex(scancode) +
              " holds the toggle bit 15, which the kernel clears: rc-mm-32:" +
              lower_hex(scancode & ~RCMM_TOGGLE);
        return false;
    }
    return true;
}

std::vector<uint32_t> encode(const FrameFields& f) {
    const int bits = bits_of(f);
    uint32_t data = bits == 32 ? f.command : f.command & ((1u << bits) - 1);
    if (has_toggle(f) && f.toggle) data |= RCMM_TOGGLE;
    std::vector<uint32_t> runs{RCMM_HEADER_MARK, RCMM_HEADER_SPACE};
    for (int shift = bits - 2; shift >= 0; shift -= 2) {
        runs.push_back(RCMM_MARK);
        runs.push_back(RCMM_SPACES[(data >> shift) & 3]);
    }
    runs.push_back(RCMM_MARK);
    return runs;
}

const char* const SYMBOL_LABELS[4] = {"00", "01", "10", "11"};

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    if (!k.matches(i, RCMM_HEADER_MARK, RCMM_HEADER_MARGIN)) {
        return Track::stop(stop, i, "header mark");
    }
    if (!k.matches(i + 1, RCMM_HEADER_SPACE, RCMM_HEADER_MARGIN)) {
        return Track::stop(stop, i + 1, "header space");
    }
    frame.symbols = {{k.t[i], k.t[i + 2], "header"}};
    uint32_t data = 0;
    int bits = 0;
    size_t j = i + 2;
    while (true) {
        if (!k.matches(j, RCMM_MARK, RCMM_MARGIN)) return Track::stop(stop, j, "symbol mark");
        int value = -1;
        for (int v = 0; v < 4 && value < 0; ++v) {
            if (k.has(j + 1) && matches_duration(k.d[j + 1], RCMM_SPACES[v], RCMM_MARGIN) &&
                k.d[j + 1] <= RCMM_SPACES[v] + RCMM_MARGIN) {
                value = v;
            }
        }
        if (value < 0) break;  // the closing mark, or no RC-MM
        if (bits == 32) return Track::stop(stop, j + 1, "more than 32 bits");
        data = data << 2 | uint32_t(value);
        bits += 2;
        frame.symbols.push_back({k.t[j], k.t[j + 2], SYMBOL_LABELS[value]});
        j += 2;
    }
    if (bits != 12 && bits != 24 && bits != 32)
        return Track::stop(stop, j, "not 12, 24 or 32 bits");
    if (!k.ends_at(j + 1, RCMM_SPACES[3])) return Track::stop(stop, j + 1, "no gap after");
    frame.symbols.push_back({k.t[j], k.t[j + 1], "stop"});
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::rcmm;
    f.bits = bits;
    f.command = data;
    if (has_toggle(f)) {
        f.toggle = (data & RCMM_TOGGLE) ? 1 : 0;
        f.command &= ~RCMM_TOGGLE;
    }
    k.span(frame, i, j);
    return true;
}

}  // namespace

extern const ProtocolFamily RCMM_FAMILY{
    Protocol::rcmm,
    "RC-MM",
    36000,
    28000,
    {},
    {{"rc-mm-12", 0xFFF}, {"rc-mm-24", 0xFFFFFF}, {"rc-mm-32", 0xFFFFFFFF}},
    name,
    variant,
    field_values,
    no_more_fields,
    kernel_scancode,
    from_scancode,
    encode,
    decode,
};
