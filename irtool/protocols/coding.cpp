#include "irtool/protocols/coding.h"

#include <algorithm>

#include "irtool/signal/ir_signal.h"

const char* bit_label(uint64_t bit) { return bit ? "1" : "0"; }

std::vector<uint32_t> encode_pulse_distance(const PulseDistanceTiming& t, uint64_t data,
                                            bool header) {
    std::vector<uint32_t> runs;
    if (header) runs = {t.header_mark, t.header_space};
    for (int bit = 0; bit < t.bits; ++bit) {
        runs.push_back(t.bit_mark);
        runs.push_back((data >> bit) & 1 ? t.one_space : t.zero_space);
    }
    runs.push_back(t.bit_mark);
    return runs;
}

bool decode_pulse_distance(const Track& k, size_t i, const PulseDistanceTiming& timing, bool header,
                           uint64_t& data, IdentifiedFrame& frame, DecodeStop& stop) {
    size_t j = i;
    if (header) {
        if (!k.matches(j, timing.header_mark)) return Track::stop(stop, j, "header mark");
        if (!k.matches(j + 1, timing.header_space)) return Track::stop(stop, j + 1, "header space");
        j += 2;
    }
    const size_t first_bit = j;
    data = 0;
    const uint32_t margin = timing.bit_margin;
    for (int bit = 0; bit < timing.bits; ++bit) {
        if (!k.matches(j, timing.bit_mark, margin)) return Track::stop(stop, j, "bit mark");
        uint64_t value;
        if (k.matches(j + 1, timing.zero_space, margin)) {
            value = 0;
        } else if (k.matches(j + 1, timing.one_space, margin)) {
            value = 1;
        } else {
            return Track::stop(stop, j + 1, "bit space is neither 0 nor 1");
        }
        data |= value << bit;
        j += 2;
    }
    if (!k.matches(j, timing.bit_mark, margin)) return Track::stop(stop, j, "closing mark");
    const uint32_t longest =
        header ? std::max(timing.header_space, timing.one_space) : timing.one_space;
    if (!k.ends_at(j + 1, longest)) return Track::stop(stop, j + 1, "no gap after the frame");
    // A frame: its symbols, which most attempts never get to.
    frame.symbols.clear();
    if (header) frame.symbols.push_back({k.t[i], k.t[i + 2], "header"});
    for (int bit = 0; bit < timing.bits; ++bit) {
        const size_t at = first_bit + 2 * size_t(bit);
        frame.symbols.push_back({k.t[at], k.t[at + 2], bit_label((data >> bit) & 1)});
    }
    frame.symbols.push_back({k.t[j], k.t[j + 1], "stop"});
    k.span(frame, i, j);
    return true;
}

std::vector<uint32_t> levels_to_runs(const std::vector<uint8_t>& levels, uint32_t unit) {
    std::vector<uint32_t> runs;
    size_t i = 0;
    while (i < levels.size() && levels[i] == 0) ++i;
    size_t end = levels.size();
    while (end > i && levels[end - 1] == 0) --end;
    for (; i < end;) {
        size_t j = i;
        while (j < end && levels[j] == levels[i]) ++j;
        runs.push_back(static_cast<uint32_t>(j - i) * unit);
        i = j;
    }
    return runs;
}

void push_biphase(std::vector<uint8_t>& levels, uint64_t value, int count, bool one_is_light_first,
                  int halves_per_level) {
    for (int bit = count - 1; bit >= 0; --bit) {
        const bool one = (value >> bit) & 1;
        const uint8_t first = one == one_is_light_first ? 1 : 0;
        for (int k = 0; k < halves_per_level; ++k) levels.push_back(first);
        for (int k = 0; k < halves_per_level; ++k) levels.push_back(first ^ 1);
    }
}

size_t BiphaseLayout::levels() const {
    size_t n = 0;
    for (size_t w : widths) n += w == 0 ? gap_units : 2 * w;
    return n;
}

int biphase_bit(const Levels& levels, size_t at, size_t width, bool one_is_light_first) {
    const uint8_t first = levels.level[at];
    for (size_t n = 0; n < width; ++n) {
        if (levels.level[at + n] != first || levels.level[at + width + n] == first) return -1;
    }
    return (first == 1) == one_is_light_first ? 1 : 0;
}

namespace {

// Whether every bit that the levels so far complete is a bit, and every gap
// dark.
bool bits_so_far_valid(const Levels& levels, const BiphaseLayout& layout) {
    size_t at = 0;
    for (size_t width : layout.widths) {
        const size_t span = width == 0 ? layout.gap_units : 2 * width;
        if (at + span > levels.level.size()) break;
        if (width == 0) {
            for (size_t n = 0; n < span; ++n) {
                if (levels.level[at + n] != 0) return false;
            }
        } else if (biphase_bit(levels, at, width, layout.one_is_light_first) < 0) {
            return false;
        }
        at += span;
    }
    return true;
}

}  // namespace

bool expand_biphase(const Track& k, size_t j, const BiphaseLayout& layout, Levels& out,
                    DecodeStop& stop) {
    const size_t needed = layout.levels();
    const uint32_t longest = layout.unit * static_cast<uint32_t>(layout.max_units);
    const bool mark = j % 2 == 0;
    if (out.level.size() == needed) {
        // The last level ended a run: a gap (or the end) must follow.
        if (mark) {  // a space ended the frame; the signal must end with it
            if (k.has(j)) return Track::stop(stop, j, "no gap after the frame");
            out.last_mark = j - 2;
        } else {
            if (!k.ends_at(j, longest)) return Track::stop(stop, j, "no gap after the frame");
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
        if (!bits_so_far_valid(out, layout)) return Track::stop(stop, j, "half bits");
        return true;
    }
    if (!k.has(j)) return Track::stop(stop, j, "the signal ends inside the frame");
    bool any = false;
    for (size_t units = 1; units <= size_t(layout.max_units) && units <= remaining; ++units) {
        if (!matches_duration(k.d[j], layout.unit * static_cast<uint32_t>(units),
                              layout.unit / 2)) {
            continue;
        }
        any = true;
        for (size_t n = 0; n < units; ++n) {
            out.level.push_back(mark ? 1 : 0);
            out.start.push_back(k.t[j] + n * k.d[j] / units);
        }
        if (bits_so_far_valid(out, layout) && expand_biphase(k, j + 1, layout, out, stop)) {
            return true;
        }
        out.level.resize(out.level.size() - units);
        out.start.resize(out.start.size() - units);
    }
    if (!any) return Track::stop(stop, j, "no whole number of half bits");
    return false;
}

void push_bit_symbol(IdentifiedFrame& frame, const Levels& levels, size_t at, size_t width,
                     int value, const char* label) {
    const size_t after = at + 2 * width;
    const uint64_t end = after < levels.start.size() ? levels.start[after] : levels.end;
    frame.symbols.push_back({levels.start[at], end, label ? label : bit_label(uint64_t(value))});
}

std::string standard_variant(const FrameFields&) { return "standard"; }

bool no_more_fields(const ProtocolForm&, const std::vector<std::string>&, uint32_t, FrameFields&,
                    std::string&) {
    return true;
}

bool address_command_scancode(const FrameFields& f, KernelScancode& out) {
    const KernelForm& form = family_of(f.protocol).kernel_forms.front();
    out = {form.name, ((f.address << 8) | (f.command & 0xFF)) & form.mask};
    return true;
}

bool address_command_of_scancode(const KernelForm&, uint32_t scancode, FrameFields& f,
                                 std::string&) {
    f.address = scancode >> 8;
    f.command = scancode & 0xFF;
    return true;
}

bool no_scancode(const FrameFields&, KernelScancode&) { return false; }

bool no_frame_of_scancode(const KernelForm&, uint32_t, FrameFields&, std::string&) { return false; }
