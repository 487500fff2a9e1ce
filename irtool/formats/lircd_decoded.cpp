#include "irtool/formats/lircd_decoded.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "irtool/formats/exchange_text.h"

bool LircLayout::operator==(const LircLayout& o) const {
    return protocol == o.protocol && coding == o.coding && carrier_hz == o.carrier_hz &&
           duty_cycle_percent == o.duty_cycle_percent && header == o.header &&
           plead_us == o.plead_us && zero == o.zero && one == o.one && two == o.two &&
           three == o.three && ptrail_us == o.ptrail_us && repeat == o.repeat &&
           gap_us == o.gap_us && const_length == o.const_length && bits == o.bits &&
           device_bits == o.device_bits && toggle_bit_mask == o.toggle_bit_mask &&
           rc6_mask == o.rc6_mask && min_repeat == o.min_repeat && pre == o.pre && post == o.post &&
           pre_bits == o.pre_bits && post_bits == o.post_bits && eps_percent == o.eps_percent &&
           aeps_us == o.aeps_us;
}

namespace {

bool is_lircd_word(const std::string& name) {
    if (name.empty() || has_control_character(name)) return false;
    for (char c : name) {
        if (c == ' ' || c == '#') return false;
    }
    return true;
}

const char* flag_of(LircCoding coding) {
    switch (coding) {
        case LircCoding::space_enc: return "SPACE_ENC";
        case LircCoding::rc5: return "RC5";
        case LircCoding::rc6: return "RC6";
        case LircCoding::rcmm: return "RCMM";
    }
    return "SPACE_ENC";
}

std::string hex_of(uint64_t value, int bits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", bits > 0 ? (bits + 3) / 4 : 1,
                  static_cast<unsigned long long>(value));
    return text;
}

std::string padded(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

uint64_t low_bits(uint64_t value, int bits) {
    return bits >= 64 ? value : value & ((uint64_t(1) << bits) - 1);
}

}  // namespace

bool lircd_decodable(const std::vector<LircCode>& codes, std::string& why) {
    if (codes.empty()) {
        why = "no codes";
        return false;
    }
    // The first few codes that cannot be decoded, and how many more.
    constexpr size_t SHOWN = 3;
    std::vector<std::string> raw;
    size_t more = 0;
    for (const LircCode& c : codes) {
        if (c.decoded) continue;
        if (raw.size() == SHOWN) {
            ++more;
            continue;
        }
        raw.push_back(c.name + (c.why_raw.empty() ? "" : ": " + c.why_raw));
    }
    if (!raw.empty()) {
        why = join_words(raw, "; ");
        if (more > 0) why += "; and " + std::to_string(more) + " more";
        return false;
    }
    // One layout: the same timings, whatever the protocols' names (NEC1 and
    // NEC1-f16 send alike).
    for (const LircCode& c : codes) {
        LircLayout same = c.layout;
        same.protocol = codes.front().layout.protocol;
        if (!(same == codes.front().layout)) {
            why = codes.front().name + " is " + codes.front().layout.protocol + ", " + c.name +
                  " is " + c.layout.protocol +
                  (c.layout.protocol == codes.front().layout.protocol ? " of other timings" : "");
            return false;
        }
    }
    return true;
}

bool write_lircd_decoded(const std::string& remote, const std::vector<LircCode>& codes,
                         std::string& out, std::string& why) {
    if (!lircd_decodable(codes, why)) return false;
    if (!is_lircd_word(remote)) {
        why = "the remote's name '" + escape_controls(remote) + "' is not one word of a lircd.conf";
        return false;
    }
    for (const LircCode& c : codes) {
        if (!is_lircd_word(c.name)) {
            why = "the name '" + escape_controls(c.name) + "' is not one word of a lircd.conf";
            return false;
        }
    }
    const LircLayout& l = codes.front().layout;
    if (l.bits <= 0 || l.bits > 64) {
        why = "a lircd.conf code has 1 to 64 bits, not " + std::to_string(l.bits);
        return false;
    }
    // The device's bits are pre_data when every code has the same.
    int pre_bits = l.device_bits > 0 && l.device_bits < l.bits ? l.device_bits : 0;
    const int code_bits = l.bits - pre_bits;
    const uint64_t pre = pre_bits > 0 ? codes.front().value >> code_bits : 0;
    for (const LircCode& c : codes) {
        if (pre_bits > 0 && c.value >> code_bits != pre) pre_bits = 0;
    }
    const int bits = pre_bits > 0 ? code_bits : l.bits;

    char line[64];
    auto field = [&](const char* key, const std::string& value) {
        out += "  " + padded(key, 15) + " " + value + "\n";
    };
    auto pair = [&](const char* key, const LircPair& p) {
        if (!p.present()) return;
        std::snprintf(line, sizeof line, "  %-15s %5u %5u\n", key, unsigned(p.pulse_us),
                      unsigned(p.space_us));
        out += line;
    };
    auto number = [&](const char* key, uint64_t value) {
        if (value != 0) field(key, std::to_string(value));
    };
    std::vector<std::string> protocols;
    for (const LircCode& c : codes) {
        if (std::find(protocols.begin(), protocols.end(), c.layout.protocol) == protocols.end()) {
            protocols.push_back(c.layout.protocol);
        }
    }
    out = "#\n# Decoded codes written by quivox-ir: each is one " + join_words(protocols, " or ") +
          " frame.\n#\n";
    out += "begin remote\n\n";
    field("name", remote);
    field("bits", std::to_string(bits));
    field("flags", std::string(flag_of(l.coding)) + (l.const_length ? "|CONST_LENGTH" : ""));
    field("eps", std::to_string(l.eps_percent));
    field("aeps", std::to_string(l.aeps_us));
    out += "\n";
    pair("header", l.header);
    pair("three", l.coding == LircCoding::rcmm ? l.three : LircPair{});
    pair("two", l.coding == LircCoding::rcmm ? l.two : LircPair{});
    pair("one", l.one);
    pair("zero", l.zero);
    number("plead", l.plead_us);
    number("ptrail", l.ptrail_us);
    pair("repeat", l.repeat);
    if (pre_bits > 0) {
        field("pre_data_bits", std::to_string(pre_bits));
        field("pre_data", hex_of(pre, pre_bits));
    }
    number("gap", l.gap_us);
    number("min_repeat", uint64_t(l.min_repeat));
    if (l.toggle_bit_mask != 0) field("toggle_bit_mask", hex_of(l.toggle_bit_mask, 0));
    if (l.coding == LircCoding::rc6 && l.rc6_mask != 0) field("rc6_mask", hex_of(l.rc6_mask, 0));
    number("frequency", l.carrier_hz);
    number("duty_cycle", l.duty_cycle_percent);
    out += "\n      begin codes\n";
    for (const LircCode& c : codes) {
        out +=
            "          " + padded(c.name, 24) + " " + hex_of(low_bits(c.value, bits), bits) + "\n";
    }
    out += "      end codes\n\nend remote\n";
    return true;
}

// ---------------------------------------------------------------------------
// What LIRC sends, and the fit of a layout to recordings.

namespace {

// The durations of a layout a run is made of.
enum Part {
    HEADER_PULSE,
    HEADER_SPACE,
    PLEAD,
    ONE_PULSE,
    ONE_SPACE,
    ZERO_PULSE,
    ZERO_SPACE,
    TWO_PULSE,
    TWO_SPACE,
    THREE_PULSE,
    THREE_SPACE,
    PTRAIL,
    PRE_PULSE,
    PRE_SPACE,
    POST_PULSE,
    POST_SPACE,
    PARTS
};

uint32_t* part_of(LircLayout& l, int part) {
    uint32_t* parts[PARTS] = {&l.header.pulse_us, &l.header.space_us, &l.plead_us,
                              &l.one.pulse_us,    &l.one.space_us,    &l.zero.pulse_us,
                              &l.zero.space_us,   &l.two.pulse_us,    &l.two.space_us,
                              &l.three.pulse_us,  &l.three.space_us,  &l.ptrail_us,
                              &l.pre.pulse_us,    &l.pre.space_us,    &l.post.pulse_us,
                              &l.post.space_us};
    return parts[part];
}

// One run as the parts that make it: LIRC joins a pulse to the pulse
// before it, a space to the space.
struct SymbolicRun {
    bool pulse;
    uint32_t count[PARTS];
};

bool biphase(const LircLayout& l) {
    return l.coding == LircCoding::rc5 || l.coding == LircCoding::rc6;
}

std::vector<SymbolicRun> symbolic_frame(const LircLayout& l, uint64_t value) {
    std::vector<SymbolicRun> runs;
    auto add = [&](bool pulse, int part, uint32_t times = 1) {
        if (runs.empty() && !pulse) return;  // nothing is sent before the first pulse
        if (runs.empty() || runs.back().pulse != pulse) runs.push_back(SymbolicRun{pulse, {}});
        runs.back().count[part] += times;
    };
    if (l.header.present()) {
        add(true, HEADER_PULSE);
        add(false, HEADER_SPACE);
    }
    if (l.plead_us != 0) add(true, PLEAD);
    const int bits = l.bits > 64 ? 64 : l.bits;
    // LIRC's pre and post pairs, between pre_data, the code and post_data.
    auto between = [&](int sent) {
        if (sent == l.pre_bits && l.pre.present()) {
            add(true, PRE_PULSE);
            add(false, PRE_SPACE);
        }
        if (sent == bits - l.post_bits && l.post.present()) {
            add(true, POST_PULSE);
            add(false, POST_SPACE);
        }
    };
    if (l.coding == LircCoding::rcmm) {
        static const int PAIRS[4][2] = {{ZERO_PULSE, ZERO_SPACE},
                                        {ONE_PULSE, ONE_SPACE},
                                        {TWO_PULSE, TWO_SPACE},
                                        {THREE_PULSE, THREE_SPACE}};
        for (int shift = bits - 2; shift >= 0; shift -= 2) {
            between(bits - 2 - shift);
            const int symbol = int((value >> shift) & 3);
            add(true, PAIRS[symbol][0]);
            add(false, PAIRS[symbol][1]);
        }
    } else {
        for (int bit = bits - 1; bit >= 0; --bit) {
            between(bits - 1 - bit);
            const bool one = (value >> bit) & 1;
            if (!biphase(l)) {
                add(true, one ? ONE_PULSE : ZERO_PULSE);
                add(false, one ? ONE_SPACE : ZERO_SPACE);
                continue;
            }
            // Biphase: a 1 dark then light, a 0 light then dark, in halves
            // of one (zero alike); RC6's bits of rc6_mask twice as long.
            const bool wide = l.coding == LircCoding::rc6 && ((l.rc6_mask >> bit) & 1);
            const bool light_first = !one;
            add(light_first, light_first ? ONE_PULSE : ONE_SPACE, wide ? 2 : 1);
            add(!light_first, light_first ? ONE_SPACE : ONE_PULSE, wide ? 2 : 1);
        }
    }
    between(bits);
    if (l.ptrail_us != 0) add(true, PTRAIL);
    if (!runs.empty() && !runs.back().pulse) runs.pop_back();
    return runs;
}

uint64_t run_us(const SymbolicRun& run, LircLayout& l) {
    uint64_t us = 0;
    for (int part = 0; part < PARTS; ++part) us += uint64_t(run.count[part]) * *part_of(l, part);
    return us;
}

// LIRC takes a duration within eps percent or aeps microseconds of the
// one it expects, whichever is wider.
bool within_tolerance(const LircLayout& l, uint64_t got, uint64_t expected) {
    const double allowed = std::max(double(l.aeps_us), double(expected) * l.eps_percent / 100.0);
    return std::abs(double(got) - double(expected)) <= allowed;
}

// The least-squares solution of A x = b over the columns of `free`, by the
// normal equations; a column that the rows do not determine keeps its
// value in x and leaves `free`.
void least_squares(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                   std::vector<bool>& free, std::vector<double>& x) {
    const size_t n = x.size();
    for (bool again = true; again;) {
        again = false;
        std::vector<size_t> columns;
        for (size_t j = 0; j < n; ++j) {
            if (free[j]) columns.push_back(j);
        }
        const size_t m = columns.size();
        std::vector<std::vector<double>> normal(m, std::vector<double>(m + 1, 0));
        for (size_t row = 0; row < a.size(); ++row) {
            double rest = b[row];  // less what the fixed columns send
            for (size_t j = 0; j < n; ++j) {
                if (!free[j]) rest -= a[row][j] * x[j];
            }
            for (size_t p = 0; p < m; ++p) {
                const double ap = a[row][columns[p]];
                if (ap == 0) continue;
                for (size_t q = 0; q < m; ++q) normal[p][q] += ap * a[row][columns[q]];
                normal[p][m] += ap * rest;
            }
        }
        for (size_t p = 0; p < m && !again; ++p) {
            size_t pivot = p;
            for (size_t r = p + 1; r < m; ++r) {
                if (std::abs(normal[r][p]) > std::abs(normal[pivot][p])) pivot = r;
            }
            if (std::abs(normal[pivot][p]) < 1e-9) {
                free[columns[p]] = false;  // undetermined: keep it as it is, and solve again
                again = true;
                break;
            }
            std::swap(normal[p], normal[pivot]);
            for (size_t r = 0; r < m; ++r) {
                if (r == p || normal[r][p] == 0) continue;
                const double factor = normal[r][p] / normal[p][p];
                for (size_t q = p; q <= m; ++q) normal[r][q] -= factor * normal[p][q];
            }
        }
        if (again) continue;
        for (size_t p = 0; p < m; ++p) x[columns[p]] = normal[p][m] / normal[p][p];
    }
}

uint64_t spread(const std::vector<uint64_t>& values) {
    return values.empty()
               ? 0
               : *std::max_element(values.begin(), values.end()) -
                     *std::min_element(values.begin(), values.end());
}

uint64_t mean(const std::vector<uint64_t>& values) {
    uint64_t sum = 0;
    for (uint64_t v : values) sum += v;
    return (sum + values.size() / 2) / values.size();
}

}  // namespace

std::vector<uint32_t> lirc_frame_runs(const LircLayout& layout, uint64_t value) {
    LircLayout l = layout;
    std::vector<uint32_t> runs;
    for (const SymbolicRun& run : symbolic_frame(l, value)) {
        runs.push_back(static_cast<uint32_t>(std::min<uint64_t>(run_us(run, l), UINT32_MAX)));
    }
    return runs;
}

bool fit_lirc_layout(LircLayout& l, const std::vector<uint64_t>& values,
                     const std::vector<const LircRecording*>& recordings, std::string& why) {
    // The rows: each recorded run, as the parts of the layout that send it.
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    std::vector<bool> free(PARTS, false);
    for (size_t i = 0; i < values.size(); ++i) {
        if (recordings[i] == nullptr) continue;
        const std::vector<SymbolicRun> frame = symbolic_frame(l, values[i]);
        const std::vector<uint32_t>& runs = recordings[i]->frame_runs;
        if (runs.size() != frame.size()) {
            why = "a frame of " + std::to_string(runs.size()) + " runs where " + l.protocol +
                  " sends " + std::to_string(frame.size());
            return false;
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            a.emplace_back(frame[r].count, frame[r].count + PARTS);
            b.push_back(runs[r]);
            for (int part = 0; part < PARTS; ++part) free[part] = free[part] || frame[r].count[part];
        }
    }
    if (a.empty()) return true;  // nothing recorded: the layout as it is
    std::vector<double> x(PARTS);
    for (int part = 0; part < PARTS; ++part) x[part] = *part_of(l, part);
    least_squares(a, b, free, x);
    for (int part = 0; part < PARTS; ++part) {
        if (!free[part]) continue;
        const double us = std::round(x[part]);
        if (!(us >= 1 && us <= UINT32_MAX)) {
            why = "the recordings give no duration to " + l.protocol + "'s runs";
            return false;
        }
        *part_of(l, part) = static_cast<uint32_t>(us);
    }
    if (biphase(l)) l.zero = l.one;  // LIRC's biphase remotes time both bits alike

    // The gap: the spaces after the frames, or the time from one frame's
    // start to the next, whichever the recordings hold more alike.
    std::vector<uint64_t> after, period;
    size_t fewest_more = SIZE_MAX;
    for (const LircRecording* recording : recordings) {
        if (recording == nullptr) continue;
        fewest_more = std::min(fewest_more, recording->more_frames);
        if (recording->space_after_us == 0) continue;
        uint64_t frame_us = 0;
        for (uint32_t us : recording->frame_runs) frame_us += us;
        after.push_back(recording->space_after_us);
        period.push_back(frame_us + recording->space_after_us);
    }
    if (!after.empty()) {
        if (spread(period) != spread(after)) l.const_length = spread(period) < spread(after);
        l.gap_us = static_cast<uint32_t>(std::min<uint64_t>(
            mean(l.const_length ? period : after), UINT32_MAX));
    }
    l.min_repeat = int(fewest_more == SIZE_MAX ? 0 : fewest_more);

    // Each recording must be taken for its code as LIRC decodes.
    for (size_t i = 0; i < values.size(); ++i) {
        if (recordings[i] == nullptr) continue;
        const std::vector<uint32_t> sent = lirc_frame_runs(l, values[i]);  // as recorded
        const std::vector<uint32_t>& runs = recordings[i]->frame_runs;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!within_tolerance(l, runs[r], sent[r])) {
                why = "a recorded run of " + std::to_string(runs[r]) + " us is not " +
                      l.protocol + "'s " + std::to_string(sent[r]) +
                      " us within LIRC's tolerances";
                return false;
            }
        }
    }
    return true;
}
