// Sony SIRC, pulse width at 40 kHz with a unit of 600 us: a header mark of
// 2400, then per bit a space of 600 and a mark of 1200 (1) or 600 (0), least
// significant first: 7 command bits, then 5 address bits (12-bit frames), 8
// (15-bit) or 5 address and 8 extended bits (20-bit). Frames repeat every
// 45 ms.
//
// The kernel's scancodes:
//   sony12, sony15, sony20   address << 16 | extended bits << 8 | command
#include "irtool/protocols/coding.h"

namespace {

constexpr uint32_t SONY_HEADER_MARK = 2400;
constexpr uint32_t SONY_SPACE = 600;
constexpr uint32_t SONY_ZERO_MARK = 600;
constexpr uint32_t SONY_ONE_MARK = 1200;
// The kernel's Sony decoder: half its unit of 600 for the spaces and bits.
constexpr uint32_t SONY_KERNEL_MARGIN = 300;

int bits_of(const FrameFields& f) { return f.bits == 15 || f.bits == 20 ? f.bits : 12; }

std::string name(const FrameFields&) { return "Sony SIRC"; }

std::string variant(const FrameFields& f) { return std::to_string(f.bits) + "-bit"; }

std::vector<FieldValue> field_values(const FrameFields& f) {
    std::vector<FieldValue> values{{"address", f.address, 2}, {"command", f.command, 2}};
    if (f.bits == 20) values.push_back({"extended", f.extra, 2});
    return values;
}

bool fill_form(const ProtocolForm& form, const std::vector<std::string>&, uint32_t fourth,
               FrameFields& f, std::string&) {
    f.bits = form.variant;
    f.extra = fourth;
    return true;
}

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    const int bits = bits_of(f);
    const char* name = bits == 15 ? "sony15" : bits == 20 ? "sony20" : "sony12";
    const uint32_t address = f.address & (bits == 15 ? 0xFF : 0x1F);
    const uint32_t extra = bits == 20 ? f.extra & 0xFF : 0;
    out = {name, address << 16 | extra << 8 | (f.command & 0x7F)};
    return true;
}

bool from_scancode(const KernelForm& form, uint32_t scancode, FrameFields& f, std::string&) {
    const std::string name = form.name;
    f.bits = name == "sony12" ? 12 : name == "sony15" ? 15 : 20;
    f.address = scancode >> 16;
    f.extra = (scancode >> 8) & 0xFF;
    f.command = scancode & 0xFF;
    return true;
}

std::vector<uint32_t> encode(const FrameFields& f) {
    const int bits = bits_of(f);
    uint32_t data = f.command & 0x7F;
    if (bits == 15) {
        data |= (f.address & 0xFF) << 7;
    } else {
        data |= (f.address & 0x1F) << 7;
        if (bits == 20) data |= (f.extra & 0xFF) << 12;
    }
    std::vector<uint32_t> runs{SONY_HEADER_MARK};
    for (int bit = 0; bit < bits; ++bit) {
        runs.push_back(SONY_SPACE);
        runs.push_back((data >> bit) & 1 ? SONY_ONE_MARK : SONY_ZERO_MARK);
    }
    return runs;
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    if (!k.matches(i, SONY_HEADER_MARK)) return Track::stop(stop, i, "header mark");
    frame.symbols = {{k.t[i], k.t[i + 1], "header"}};
    uint32_t data = 0;
    int bits = 0;
    size_t j = i + 1;  // the space before the next bit's mark
    while (true) {
        if (!k.matches(j, SONY_SPACE, SONY_KERNEL_MARGIN)) {
            // No further bit: the frame ends here, or this is not Sony.
            if (bits == 0 || !k.ends_at(j, SONY_SPACE)) return Track::stop(stop, j, "bit space");
            break;
        }
        uint32_t value;
        if (k.matches(j + 1, SONY_ONE_MARK, SONY_KERNEL_MARGIN)) {
            value = 1;
        } else if (k.matches(j + 1, SONY_ZERO_MARK, SONY_KERNEL_MARGIN)) {
            value = 0;
        } else {
            return Track::stop(stop, j + 1, "bit mark is neither 0 nor 1");
        }
        if (bits == 20) return Track::stop(stop, j, "more than 20 bits");
        data |= value << bits;
        frame.symbols.push_back({k.t[j], k.t[j + 2], bit_label(value)});
        ++bits;
        j += 2;
    }
    if (bits != 12 && bits != 15 && bits != 20)
        return Track::stop(stop, j, "not 12, 15 or 20 bits");
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::sony;
    f.bits = bits;
    f.command = data & 0x7F;
    if (bits == 15) {
        f.address = (data >> 7) & 0xFF;
    } else {
        f.address = (data >> 7) & 0x1F;
        if (bits == 20) f.extra = (data >> 12) & 0xFF;
    }
    k.span(frame, i, j - 1);
    return true;
}

}  // namespace

extern const ProtocolFamily SONY_FAMILY{
    Protocol::sony,
    "Sony SIRC",
    40000,
    45000,
    {{"sony12", 12, 0x1F, 0x7F, nullptr, 0},
     {"sony15", 15, 0xFF, 0x7F, nullptr, 0},
     {"sony20", 20, 0x1F, 0x7F, "extended bits", 0xFF}},
    {{"sony12", 0x1F007F}, {"sony15", 0xFF007F}, {"sony20", 0x1FFF7F}},
    name,
    variant,
    field_values,
    fill_form,
    kernel_scancode,
    from_scancode,
    encode,
    decode,
};
