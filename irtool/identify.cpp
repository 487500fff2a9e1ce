#include "irtool/identify.h"

#include <algorithm>

#include "irtool/protocol_timings.h"

namespace {

using Runs = std::vector<uint32_t>;

// What identification works on: the durations and the start of every run.
struct Track {
    const Runs& d;
    std::vector<uint64_t> t;  // t[i] = start of run i; t[size] = end of the signal
    bool has(size_t i) const { return i < d.size(); }
    bool matches(size_t i, uint32_t nominal, uint32_t margin = 0) const {
        return i < d.size() && matches_duration(d[i], nominal, margin);
    }
    // A frame whose last mark is run `gap - 1` ends there if the signal ends
    // or the space `gap` is longer than anything inside the frame.
    bool ends_at(size_t gap, uint32_t longest_inside) const {
        return gap >= d.size() || d[gap] > upper_match_bound(longest_inside);
    }
};

const char* bit_label(uint64_t bit) { return bit ? "1" : "0"; }

bool decode_pulse_distance(const Track& k, size_t i, const PulseDistanceTiming& timing, bool header,
                           uint64_t& data, IdentifiedFrame& frame) {
    size_t j = i;
    frame.symbols.clear();
    if (header) {
        if (!k.matches(j, timing.header_mark) || !k.matches(j + 1, timing.header_space)) {
            return false;
        }
        frame.symbols.push_back({k.t[j], k.t[j + 2], "header"});
        j += 2;
    }
    data = 0;
    const uint32_t margin = timing.bit_margin;
    for (int bit = 0; bit < timing.bits; ++bit) {
        if (!k.matches(j, timing.bit_mark, margin)) return false;
        uint64_t value;
        if (k.matches(j + 1, timing.zero_space, margin)) {
            value = 0;
        } else if (k.matches(j + 1, timing.one_space, margin)) {
            value = 1;
        } else {
            return false;
        }
        data |= value << bit;
        frame.symbols.push_back({k.t[j], k.t[j + 2], bit_label(value)});
        j += 2;
    }
    if (!k.matches(j, timing.bit_mark, margin)) return false;
    const uint32_t longest =
        header ? std::max(timing.header_space, timing.one_space) : timing.one_space;
    if (!k.ends_at(j + 1, longest)) return false;
    frame.symbols.push_back({k.t[j], k.t[j + 1], "stop"});
    frame.first_run = i;
    frame.last_run = j;
    frame.start_us = k.t[i];
    frame.end_us = k.t[j + 1];
    return true;
}

uint8_t byte_at(uint64_t data, int index) { return static_cast<uint8_t>(data >> (8 * index)); }

bool decode_nec(const Track& k, size_t i, IdentifiedFrame& frame) {
    uint64_t data;
    if (!decode_pulse_distance(k, i, NEC_TIMING, true, data, frame)) return false;
    const uint8_t command = byte_at(data, 2);
    if (uint8_t(~command) != byte_at(data, 3)) return false;
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::nec;
    f.command = command;
    f.extended = uint8_t(~byte_at(data, 0)) != byte_at(data, 1);
    f.address = f.extended ? static_cast<uint32_t>(data & 0xFFFF) : byte_at(data, 0);
    return true;
}

bool decode_nec_repeat(const Track& k, size_t i, IdentifiedFrame& frame) {
    if (!k.matches(i, NEC_TIMING.header_mark) || !k.matches(i + 1, NEC_REPEAT_SPACE) ||
        !k.matches(i + 2, NEC_TIMING.bit_mark, NEC_TIMING.bit_margin) ||
        !k.ends_at(i + 3, NEC_REPEAT_SPACE)) {
        return false;
    }
    frame.fields = FrameFields{};
    frame.fields.protocol = Protocol::nec;
    frame.fields.repeat = true;
    frame.symbols = {{k.t[i], k.t[i + 2], "header"}, {k.t[i + 2], k.t[i + 3], "stop"}};
    frame.first_run = i;
    frame.last_run = i + 2;
    frame.start_us = k.t[i];
    frame.end_us = k.t[i + 3];
    return true;
}

bool decode_samsung(const Track& k, size_t i, IdentifiedFrame& frame) {
    uint64_t data;
    if (!decode_pulse_distance(k, i, SAMSUNG_TIMING, true, data, frame)) return false;
    const uint8_t command = byte_at(data, 2);
    if (uint8_t(~command) != byte_at(data, 3)) return false;
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::samsung;
    f.command = command;
    f.extended = byte_at(data, 0) != byte_at(data, 1);
    f.address = f.extended ? static_cast<uint32_t>(data & 0xFFFF) : byte_at(data, 0);
    return true;
}

bool decode_jvc(const Track& k, size_t i, bool repeat, IdentifiedFrame& frame) {
    uint64_t data;
    if (!decode_pulse_distance(k, i, JVC_TIMING, !repeat, data, frame)) return false;
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::jvc;
    f.repeat = repeat;
    f.address = byte_at(data, 0);
    f.command = byte_at(data, 1);
    return true;
}

bool decode_panasonic(const Track& k, size_t i, IdentifiedFrame& frame) {
    uint64_t data;
    if (!decode_pulse_distance(k, i, PANASONIC_TIMING, true, data, frame)) return false;
    const uint16_t vendor = static_cast<uint16_t>(data & 0xFFFF);
    const uint8_t vendor_parity = ((vendor >> 12) ^ (vendor >> 8) ^ (vendor >> 4) ^ vendor) & 0x0F;
    const uint8_t b2 = byte_at(data, 2), b3 = byte_at(data, 3), b4 = byte_at(data, 4);
    if ((b2 & 0x0F) != vendor_parity || byte_at(data, 5) != (b2 ^ b3 ^ b4)) return false;
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::panasonic;
    f.vendor = vendor;
    f.address = (b2 >> 4) | (uint32_t(b3) << 4);
    f.command = b4;
    return true;
}

bool decode_sony(const Track& k, size_t i, IdentifiedFrame& frame) {
    if (!k.matches(i, SONY_HEADER_MARK)) return false;
    frame.symbols = {{k.t[i], k.t[i + 1], "header"}};
    uint32_t data = 0;
    int bits = 0;
    size_t j = i + 1;  // the space before the next bit's mark
    while (true) {
        if (!k.matches(j, SONY_SPACE, SONY_KERNEL_MARGIN)) {
            // No further bit: the frame ends here, or this is not Sony.
            if (bits == 0 || !k.ends_at(j, SONY_SPACE)) return false;
            break;
        }
        uint32_t value;
        if (k.matches(j + 1, SONY_ONE_MARK, SONY_KERNEL_MARGIN)) {
            value = 1;
        } else if (k.matches(j + 1, SONY_ZERO_MARK, SONY_KERNEL_MARGIN)) {
            value = 0;
        } else {
            return false;
        }
        if (bits == 20) return false;
        data |= value << bits;
        frame.symbols.push_back({k.t[j], k.t[j + 2], bit_label(value)});
        ++bits;
        j += 2;
    }
    if (bits != 12 && bits != 15 && bits != 20) return false;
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
    frame.first_run = i;
    frame.last_run = j - 1;
    frame.start_us = k.t[i];
    frame.end_us = k.t[j];
    return true;
}

// Bi-phase levels, one per unit of time, with the time each begins.
struct Levels {
    std::vector<uint8_t> level;
    std::vector<uint64_t> start;
    uint64_t end = 0;
    size_t last_mark = 0;
};

// The bits of a bi-phase frame: their widths in units per half, in the
// order sent, and whether a 1 is light first.
struct BiphaseLayout {
    uint32_t unit;
    int max_units;  // the longest run inside the frame, in units
    std::vector<size_t> widths;
    bool one_is_light_first;

    size_t levels() const {
        size_t n = 0;
        for (size_t w : widths) n += 2 * w;
        return n;
    }
};

// The value of the bi-phase bit in levels [at, at + 2 * width); -1 when it
// is no bit (no change of level in its middle, or one inside a half).
int biphase_bit(const Levels& levels, size_t at, size_t width, bool one_is_light_first) {
    const uint8_t first = levels.level[at];
    for (size_t n = 0; n < width; ++n) {
        if (levels.level[at + n] != first || levels.level[at + width + n] == first) return -1;
    }
    return (first == 1) == one_is_light_first ? 1 : 0;
}

// Whether every bit that the levels so far complete is a bit.
bool bits_so_far_valid(const Levels& levels, const BiphaseLayout& layout) {
    size_t at = 0;
    for (size_t width : layout.widths) {
        if (at + 2 * width > levels.level.size()) break;
        if (biphase_bit(levels, at, width, layout.one_is_light_first) < 0) return false;
        at += 2 * width;
    }
    return true;
}

// Cuts the runs from mark `j` on into the frame's levels. A run may span 1
// to max_units units; where a duration matches two lengths (2 and 3 units of
// RC6 overlap) both are tried, and the bits decide. The dark that ends the
// frame may run on into the gap after it, which must be longer than any run
// inside.
bool expand_biphase(const Track& k, size_t j, const BiphaseLayout& layout, Levels& out) {
    const size_t needed = layout.levels();
    const uint32_t longest = layout.unit * static_cast<uint32_t>(layout.max_units);
    const bool mark = j % 2 == 0;
    if (out.level.size() == needed) {
        // The last level ended a run: a gap (or the end) must follow.
        if (mark) {  // a space ended the frame; the signal must end with it
            if (k.has(j)) return false;
            out.last_mark = j - 2;
        } else {
            if (!k.ends_at(j, longest)) return false;
            out.last_mark = j - 1;
        }
        out.end = k.t[j];
        return true;
    }
    const size_t remaining = needed - out.level.size();
    if (!mark && (!k.has(j) || k.d[j] > upper_match_bound(longest))) {
        // The frame's last levels are dark and merge with the gap.
        for (size_t n = 0; n < remaining; ++n) {
            out.level.push_back(0);
            out.start.push_back(k.t[j] + n * layout.unit);
        }
        out.end = k.t[j] + remaining * layout.unit;
        out.last_mark = j - 1;
        return bits_so_far_valid(out, layout);
    }
    if (!k.has(j)) return false;
    for (size_t units = 1; units <= size_t(layout.max_units) && units <= remaining; ++units) {
        if (!matches_duration(k.d[j], layout.unit * static_cast<uint32_t>(units),
                              layout.unit / 2)) {
            continue;
        }
        for (size_t n = 0; n < units; ++n) {
            out.level.push_back(mark ? 1 : 0);
            out.start.push_back(k.t[j] + n * k.d[j] / units);
        }
        if (bits_so_far_valid(out, layout) && expand_biphase(k, j + 1, layout, out)) return true;
        out.level.resize(out.level.size() - units);
        out.start.resize(out.start.size() - units);
    }
    return false;
}

void push_bit_symbol(IdentifiedFrame& frame, const Levels& levels, size_t at, size_t width,
                     int value, const char* label = nullptr) {
    const size_t after = at + 2 * width;
    const uint64_t end = after < levels.start.size() ? levels.start[after] : levels.end;
    frame.symbols.push_back({levels.start[at], end, label ? label : bit_label(uint64_t(value))});
}

bool decode_rc5(const Track& k, size_t i, IdentifiedFrame& frame) {
    const uint32_t longest = 2 * RC5_HALF_BIT;
    // No header: the frame must follow a gap (or begin the signal).
    if (i > 0 && k.d[i - 1] <= upper_match_bound(longest)) return false;
    Levels levels;
    // The first half of the first start bit is dark and lies in the gap before.
    const uint64_t before = std::min<uint64_t>(k.t[i], RC5_HALF_BIT);
    levels.level.push_back(0);
    levels.start.push_back(k.t[i] - before);
    const BiphaseLayout layout{RC5_HALF_BIT, 2, std::vector<size_t>(RC5_BITS, 1), false};
    if (!expand_biphase(k, i, layout, levels)) return false;
    uint32_t word = 0;
    frame.symbols.clear();
    for (int bit = 0; bit < RC5_BITS; ++bit) {
        const int value = biphase_bit(levels, size_t(2 * bit), 1, false);
        if (value < 0) return false;
        word = (word << 1) | uint32_t(value);
        push_bit_symbol(frame, levels, size_t(2 * bit), 1, value);
    }
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::rc5;
    const uint32_t field_bit = (word >> 12) & 1;
    f.toggle = int((word >> 11) & 1);
    f.address = (word >> 6) & 0x1F;
    f.command = (word & 0x3F) | ((field_bit ^ 1) << 6);
    f.extended = field_bit == 0;
    frame.first_run = i;
    frame.last_run = levels.last_mark;
    frame.start_us = levels.start.front();
    frame.end_us = k.t[levels.last_mark + 1];
    return true;
}

bool decode_rc6(const Track& k, size_t i, IdentifiedFrame& frame) {
    if (!k.matches(i, RC6_LEADER_MARK) || !k.matches(i + 1, RC6_LEADER_SPACE)) return false;
    Levels levels;
    // Start bit, 3 mode bits, the toggle bit of double width, 16 data bits.
    std::vector<size_t> widths(21, 1);
    widths[4] = 2;
    const BiphaseLayout layout{RC6_UNIT, 3, widths, true};
    if (!expand_biphase(k, i + 2, layout, levels)) return false;
    frame.symbols = {{k.t[i], k.t[i + 2], "leader"}};
    if (biphase_bit(levels, 0, 1, true) != 1) return false;  // the start bit
    push_bit_symbol(frame, levels, 0, 1, 1, "start");
    for (size_t bit = 0; bit < 3; ++bit) {  // mode bits, 000 for mode 0
        if (biphase_bit(levels, 2 + 2 * bit, 1, true) != 0) return false;
        push_bit_symbol(frame, levels, 2 + 2 * bit, 1, 0);
    }
    const int toggle = biphase_bit(levels, 8, 2, true);
    if (toggle < 0) return false;
    push_bit_symbol(frame, levels, 8, 2, toggle);
    uint32_t data = 0;
    for (size_t bit = 0; bit < 16; ++bit) {
        const int value = biphase_bit(levels, 12 + 2 * bit, 1, true);
        if (value < 0) return false;
        data = (data << 1) | uint32_t(value);
        push_bit_symbol(frame, levels, 12 + 2 * bit, 1, value);
    }
    FrameFields& f = frame.fields;
    f = FrameFields{};
    f.protocol = Protocol::rc6;
    f.toggle = toggle;
    f.address = data >> 8;
    f.command = data & 0xFF;
    frame.first_run = i;
    frame.last_run = levels.last_mark;
    frame.start_us = k.t[i];
    frame.end_us = k.t[levels.last_mark + 1];
    return true;
}

}  // namespace

std::vector<IdentifiedFrame> identify_frames(const IrSignal& signal, bool with_symbols) {
    Track k{signal.durations_us, run_start_times(signal)};
    std::vector<IdentifiedFrame> frames;
    size_t i = 0;
    while (i < k.d.size()) {
        IdentifiedFrame frame;
        // A JVC frame held down repeats without its header. RC6 comes before
        // Sony: within the kernel's margins for Sony, an RC6 frame's leader
        // and halves also read as Sony bits.
        const bool after_jvc = !frames.empty() && frames.back().fields.protocol == Protocol::jvc &&
                               frames.back().last_run + 2 == i;
        const bool found = decode_nec(k, i, frame) || decode_nec_repeat(k, i, frame) ||
                           decode_samsung(k, i, frame) || decode_jvc(k, i, false, frame) ||
                           (after_jvc && decode_jvc(k, i, true, frame)) ||
                           decode_panasonic(k, i, frame) || decode_rc6(k, i, frame) ||
                           decode_sony(k, i, frame) || decode_rc5(k, i, frame);
        if (found) {
            i = frame.last_run + 2;
            // A long signal holds many frames: no spare room kept in each, and
            // no symbols at all where no picture wants them.
            if (with_symbols) {
                frame.symbols.shrink_to_fit();
            } else {
                std::vector<FrameSymbol>().swap(frame.symbols);
            }
            frames.push_back(std::move(frame));
        } else {
            i += 2;
        }
    }
    return frames;
}
