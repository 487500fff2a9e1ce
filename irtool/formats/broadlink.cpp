#include "irtool/formats/broadlink.h"

#include <cstdio>
#include <vector>

#include "irtool/formats/text_fields.h"

namespace {

constexpr uint8_t INFRARED = 0x26;
constexpr uint8_t RADIO_433 = 0xB2;
constexpr uint8_t RADIO_315 = 0xD7;
// The space that closes a learned code, in units.
constexpr uint32_t CLOSING_SPACE = 0x0D05;
constexpr uint32_t MAX_UNITS = 0xFFFF;
// A unit is 1/32768 s: 1,000,000 / 32768 = 15625 / 512 microseconds.
constexpr uint64_t US_PER_512_UNITS = 15625;

uint32_t units_to_us(uint32_t units) {
    return static_cast<uint32_t>((uint64_t(units) * US_PER_512_UNITS + 256) / 512);
}

uint64_t us_to_units(uint32_t us) {
    return (uint64_t(us) * 512 + US_PER_512_UNITS / 2) / US_PER_512_UNITS;
}

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// `text` without blanks anywhere: a code may be wrapped over lines.
std::string without_blanks(std::string_view text) {
    std::string out;
    for (std::string_view word : split_words(text)) out += word;
    return out;
}

std::string_view without_prefix(std::string_view text) {
    return text.compare(0, 4, "b64:") == 0 ? text.substr(4) : text;
}

bool decode_hex(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text.empty() || text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit_value(text[i]), low = hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return true;
}

// Standard base64 with its '=' padding, which may be left out.
bool decode_base64(std::string_view text, std::vector<uint8_t>& bytes) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.empty() || text.size() % 4 == 1) return false;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = base64_value(c);
        if (v < 0) return false;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return true;
}

std::string encode_base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = uint32_t(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += BASE64[n >> 18];
        out += BASE64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? BASE64[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? BASE64[n & 63] : '=';
    }
    return out;
}

// The packet's bytes, from hexadecimal digits or base64, whichever `text` is.
bool packet_bytes(std::string_view content, std::vector<uint8_t>& bytes) {
    const std::string text = without_blanks(without_prefix(trimmed(content)));
    return decode_hex(text, bytes) || (bytes.clear(), decode_base64(text, bytes));
}

bool is_packet_type(uint8_t type) {
    return type == INFRARED || type == RADIO_433 || type == RADIO_315;
}

}  // namespace

bool looks_like_broadlink(std::string_view content) {
    std::vector<uint8_t> bytes;
    return packet_bytes(content, bytes) && bytes.size() >= 4 && is_packet_type(bytes[0]);
}

CodesRead read_broadlink(std::string_view content) {
    CodesRead result;
    std::vector<uint8_t> bytes;
    if (!packet_bytes(content, bytes)) {
        result.error = {0, "a Broadlink code is base64 or hexadecimal digits, and this is neither"};
        return result;
    }
    char text[160];
    if (bytes.empty() || bytes[0] != INFRARED) {
        if (!bytes.empty() && (bytes[0] == RADIO_433 || bytes[0] == RADIO_315)) {
            std::snprintf(text, sizeof text, "a radio code (%s MHz), not infrared",
                          bytes[0] == RADIO_433 ? "433" : "315");
        } else {
            std::snprintf(text, sizeof text,
                          "not a Broadlink infrared packet: its first byte is 0x%02X, not 0x26",
                          bytes.empty() ? 0u : unsigned(bytes[0]));
        }
        result.error = {0, text};
        return result;
    }
    if (bytes.size() < 4) {
        result.error = {0, "the packet ends within its 4 header bytes"};
        return result;
    }
    const size_t length = size_t(bytes[2]) | size_t(bytes[3]) << 8;
    if (4 + length > bytes.size()) {
        std::snprintf(text, sizeof text,
                      "the packet announces %zu bytes of durations and holds %zu", length,
                      bytes.size() - 4);
        result.error = {0, text};
        return result;
    }
    std::vector<uint32_t> units;
    bool last_single = false, before_last_single = false;
    for (size_t i = 4; i < 4 + length;) {
        before_last_single = last_single;
        if (bytes[i] != 0) {
            units.push_back(bytes[i++]);
            last_single = true;
            continue;
        }
        if (i + 3 > 4 + length) {
            result.error = {0, "the packet's durations end within a long one (0x00 and two bytes)"};
            return result;
        }
        units.push_back(uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
        i += 3;
        last_single = false;
    }
    // The bare bytes 0x0D 0x05 after the last space close the code.
    if (units.size() >= 4 && units.size() % 2 == 0 && last_single && before_last_single &&
        units[units.size() - 2] == 0x0D && units.back() == 0x05) {
        units.resize(units.size() - 2);
        result.notes.push_back("the closing bytes 0x0D 0x05 taken as the end of the code");
    }
    NamedCode code;
    for (uint32_t u : units) code.durations_us.push_back(units_to_us(u));
    size_t left_out = 0;
    code.durations_us = join_zero_runs(code.durations_us, left_out);
    if (left_out > 0) result.notes.push_back(std::to_string(left_out) + " runs of 0 left out");
    if (code.durations_us.empty()) {
        result.error = {0, "the packet holds no mark"};
        return result;
    }
    if (bytes[1] > 0) {
        result.notes.push_back("the packet asks for " + std::to_string(bytes[1]) +
                               " more sendings; the code is read once");
    }
    // After the durations: padding of zeros, or the bytes 0x0D 0x05 that
    // some tools put there as the end of the code.
    size_t after = 4 + length;
    if (after + 2 <= bytes.size() && bytes[after] == 0x0D && bytes[after + 1] == 0x05) after += 2;
    size_t nonzero = 0;
    for (size_t i = after; i < bytes.size(); ++i) nonzero += bytes[i] != 0;
    if (nonzero > 0) {
        result.notes.push_back(std::to_string(bytes.size() - 4 - length) +
                               " bytes after the durations passed over");
    }
    result.codes.push_back(std::move(code));
    result.ok = true;
    return result;
}

CodesWritten write_broadlink(const NamedCode& code, BroadlinkText form) {
    CodesWritten written;
    if (code.durations_us.empty()) {
        written.why = "a Broadlink code needs durations";
        return written;
    }
    std::vector<uint8_t> bytes = {INFRARED, 0, 0, 0};
    auto put = [&](uint64_t units) {
        if (units < 256) {
            bytes.push_back(uint8_t(units));
        } else {
            bytes.insert(bytes.end(), {0, uint8_t(units >> 8), uint8_t(units)});
        }
    };
    for (uint32_t us : code.durations_us) {
        const uint64_t units = us_to_units(us);
        if (units > MAX_UNITS) {
            written.why = "a duration of " + std::to_string(us) +
                          " us is longer than a Broadlink code's 65535 units of 1/32768 s (2 s)";
            return written;
        }
        put(units == 0 ? 1 : units);
    }
    if (code.durations_us.size() % 2 == 1) put(CLOSING_SPACE);
    const size_t length = bytes.size() - 4;
    if (length > 0xFFFF) {
        written.why = "the code needs more than the 65535 bytes of a Broadlink packet";
        return written;
    }
    bytes[2] = uint8_t(length);
    bytes[3] = uint8_t(length >> 8);
    if (form == BroadlinkText::base64) {
        written.text = encode_base64(bytes) + "\n";
    } else {
        char hex[3];
        for (uint8_t b : bytes) {
            std::snprintf(hex, sizeof hex, "%02x", unsigned(b));
            written.text += hex;
        }
        written.text += "\n";
    }
    if (code.carrier_hz != 0 && (code.carrier_hz < 36000 || code.carrier_hz > 40000)) {
        written.notes.push_back(
            "a Broadlink code holds no carrier; the device sends its own "
            "(about 38 kHz), not " +
            std::to_string(code.carrier_hz) + " Hz");
    }
    written.ok = true;
    return written;
}
