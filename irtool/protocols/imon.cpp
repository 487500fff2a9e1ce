// iMON (SoundGraph's iMON PAD remotes), at 38 kHz in units of 416 us: a
// header unit of light, then for each of 31 bits, most significant first, a
// check unit and a bit unit. A bit unit is dark for 1 and light for 0; the
// check unit of a bit in IMON_CHECKED is light when the bit and the one above
// it are both 0, every other check unit dark. Units of the same level run
// together, and trailing dark ones into the gap after the frame.
//
// Fields: `command` the 31 bits. The kernel's scancode is the bits:
//   imon
// A frame must begin the signal or follow 10 ms of dark, and all ones (the
// header unit alone) is taken for no frame: the kernel takes any lone mark
// of about 416 us for 0x7fffffff.
#include <array>

#include "irtool/protocols/coding.h"

namespace {

constexpr uint32_t IMON_UNIT = 416;
constexpr int IMON_BITS = 31;
constexpr uint32_t IMON_CHECKED = 1u << 30 | 1u << 25 | 1u << 24 | 1u << 22 | 1u << 21 | 1u << 20 |
                                  1u << 19 | 1u << 18 | 1u << 17 | 1u << 16 | 1u << 14 | 1u << 13 |
                                  1u << 12 | 1u << 11 | 1u << 10 | 1u << 9;
constexpr size_t IMON_LEVELS = 1 + 2 * IMON_BITS;
constexpr uint32_t IMON_GAP = 10000;

std::string name(const FrameFields&) { return "iMON"; }

std::vector<FieldValue> field_values(const FrameFields& f) { return {{"data", f.command, 8}}; }

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    out = {"imon", f.command & 0x7FFFFFFF};
    return true;
}

bool from_scancode(const KernelForm&, uint32_t scancode, FrameFields& f, std::string&) {
    f.command = scancode;
    return true;
}

using ImonLevels = std::array<uint8_t, IMON_LEVELS>;

// The levels (1 light) of the frame of `data`.
ImonLevels levels_of(uint32_t data) {
    ImonLevels levels{};
    levels[0] = 1;
    size_t at = 1;
    for (int bit = IMON_BITS - 1; bit >= 0; --bit) {
        const bool checked = (IMON_CHECKED >> bit) & 1;
        const uint64_t pair = (uint64_t(data) >> bit) & 3;  // the bit and the one above it
        levels[at++] = checked && pair == 0 ? 1 : 0;
        levels[at++] = (data >> bit) & 1 ? 0 : 1;
    }
    return levels;
}

std::vector<uint32_t> encode(const FrameFields& f) {
    const ImonLevels levels = levels_of(f.command & 0x7FFFFFFF);
    return levels_to_runs(std::vector<uint8_t>(levels.begin(), levels.end()), IMON_UNIT);
}

bool decode(const Track& k, size_t i, const IdentifiedFrame*, IdentifiedFrame& frame,
            DecodeStop& stop) {
    // Runs of dark inside a frame may be long: it must begin the signal or
    // follow a gap of at least 10 ms.
    if (i > 0 && k.d[i - 1] < IMON_GAP) return Track::stop(stop, i, "no gap before the frame");
    ImonLevels levels{};
    size_t filled = 0;
    size_t j = i;
    while (filled < IMON_LEVELS) {
        const bool mark = j % 2 == 0;
        const size_t remaining = IMON_LEVELS - filled;
        if (!k.has(j) || (!mark && k.d[j] > upper_match_bound(IMON_UNIT * remaining))) {
            if (mark) return Track::stop(stop, j, "the signal ends inside the frame");
            filled = IMON_LEVELS;  // dark into the gap: the levels are 0 already
            break;
        }
        const uint32_t units = (k.d[j] + IMON_UNIT / 2) / IMON_UNIT;
        if (units == 0 || units > remaining ||
            !matches_duration(k.d[j], units * IMON_UNIT, IMON_UNIT / 2)) {
            return Track::stop(stop, j, "no whole number of units");
        }
        for (uint32_t n = 0; n < units; ++n) levels[filled++] = mark ? 1 : 0;
        ++j;
    }
    // The frame ended on a run: a dark one merged with the gap, or a mark
    // that a space or the end must follow.
    const size_t last_mark = j % 2 == 0 ? j - 2 : j - 1;
    if (j % 2 == 1 && k.has(j) && k.d[j] <= upper_match_bound(IMON_UNIT)) {
        return Track::stop(stop, j, "no gap after the frame");
    }
    if (levels[0] != 1) return Track::stop(stop, i, "header unit");
    uint32_t data = 0;
    for (int n = 0; n < IMON_BITS; ++n) data = data << 1 | (levels[2 + 2 * size_t(n)] ? 0 : 1);
    if (levels_of(data) != levels) return Track::stop(stop, i, "check units");
    // All ones is the header alone: any lone mark of about 416 reads so.
    if (data == 0x7FFFFFFF) return Track::stop(stop, i, "a lone header unit");
    frame.symbols = {{k.t[i], k.t[i] + IMON_UNIT, "header"}};
    for (int n = 0; n < IMON_BITS; ++n) {
        const uint64_t start = k.t[i] + IMON_UNIT * (1 + 2 * uint64_t(n));
        frame.symbols.push_back(
            {start, start + 2 * IMON_UNIT, bit_label((data >> (IMON_BITS - 1 - n)) & 1)});
    }
    frame.fields = FrameFields{};
    frame.fields.protocol = Protocol::imon;
    frame.fields.command = data;
    k.span(frame, i, last_mark);
    return true;
}

}  // namespace

extern const ProtocolFamily IMON_FAMILY{
    Protocol::imon,
    "iMON",
    38000,
    60000,
    {},
    {{"imon", 0x7FFFFFFF}},
    name,
    standard_variant,
    field_values,
    no_more_fields,
    kernel_scancode,
    from_scancode,
    encode,
    decode,
};
