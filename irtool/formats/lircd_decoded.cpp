#include "irtool/formats/lircd_decoded.h"

#include <cstdio>

#include "irtool/formats/exchange_text.h"

bool LircLayout::operator==(const LircLayout& o) const {
    return protocol == o.protocol && coding == o.coding && carrier_hz == o.carrier_hz &&
           duty_cycle_percent == o.duty_cycle_percent && header == o.header &&
           plead_us == o.plead_us && zero == o.zero && one == o.one && two == o.two &&
           three == o.three && ptrail_us == o.ptrail_us && repeat == o.repeat &&
           gap_us == o.gap_us && const_length == o.const_length && bits == o.bits &&
           device_bits == o.device_bits && toggle_bit_mask == o.toggle_bit_mask &&
           rc6_mask == o.rc6_mask && min_repeat == o.min_repeat && eps_percent == o.eps_percent &&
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
    std::vector<std::string> raw;
    for (const LircCode& c : codes) {
        if (!c.decoded) raw.push_back(c.name + (c.why_raw.empty() ? "" : ": " + c.why_raw));
    }
    if (!raw.empty()) {
        why = join_words(raw, "; ");
        return false;
    }
    for (const LircCode& c : codes) {
        if (!(c.layout == codes.front().layout)) {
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
    out = "#\n# Decoded codes written by quivox-ir: each is one " + l.protocol + " frame.\n#\n";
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
