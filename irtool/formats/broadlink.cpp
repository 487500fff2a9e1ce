#include "irtool/formats/broadlink.h"

#include <cstdio>
#include <vector>

#include "irtool/formats/exchange_text.h"
#include "platform/numbers.h"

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
        uint8_t byte = 0;
        if (!parse_whole(std::string_view(text).substr(i, 2), byte, 16)) return false;
        bytes.push_back(byte);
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

// The packet's bytes, from hexadecimal digits or base64, whichever `text`
// is; `hex` says which.
bool packet_bytes(std::string_view content, std::vector<uint8_t>& bytes, bool& hex) {
    const std::string text = without_blanks(without_prefix(trimmed(content)));
    hex = decode_hex(text, bytes);
    return hex || (bytes.clear(), decode_base64(text, bytes));
}

bool is_packet_type(uint8_t type) {
    return type == INFRARED || type == RADIO_433 || type == RADIO_315;
}

// A packet as the devices and the tools write them: one word of base64 or
// hexadecimal digits (perhaps wrapped over lines, but no blank within a
// line), of an infrared or radio type, whose length holds within its bytes
// and leaves no more after them than padding and the closing bytes.
bool looks_like(std::string_view content, bool as_hex) {
    LineCursor lines(content);
    for (std::string_view line; lines.next(line);) {
        if (split_words(line).size() > 1) return false;
    }
    std::vector<uint8_t> bytes;
    bool hex = false;
    if (!packet_bytes(content, bytes, hex) || hex != as_hex || bytes.size() < 4 ||
        !is_packet_type(bytes[0])) {
        return false;
    }
    const size_t length = size_t(bytes[2]) | size_t(bytes[3]) << 8;
    return 4 + length <= bytes.size() && bytes.size() - 4 - length <= 2 + 15;
}

}  // namespace

bool looks_like_broadlink(std::string_view content) {
    return looks_like(content, false) || looks_like(content, true);
}

namespace {

bool read_broadlink(std::string_view content, const ReadRequest&, LoadedSignal& out,
                    IrError& error) {
    std::vector<uint8_t> bytes;
    bool hex = false;
    if (!packet_bytes(content, bytes, hex)) {
        return fail(error, 0, "a Broadlink code is base64 or hexadecimal digits, and this is neither");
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
        return fail(error, 0, text);
    }
    if (bytes.size() < 4) return fail(error, 0, "the packet ends within its 4 header bytes");
    const size_t length = size_t(bytes[2]) | size_t(bytes[3]) << 8;
    if (4 + length > bytes.size()) {
        std::snprintf(text, sizeof text,
                      "the packet announces %zu bytes of durations and holds %zu", length,
                      bytes.size() - 4);
        return fail(error, 0, text);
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
            return fail(error, 0, "the packet's durations end within a long one (0x00 and two bytes)");
        }
        units.push_back(uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
        i += 3;
        last_single = false;
    }
    // The bare bytes 0x0D 0x05 after the last space close the code.
    if (units.size() >= 4 && units.size() % 2 == 0 && last_single && before_last_single &&
        units[units.size() - 2] == 0x0D && units.back() == 0x05) {
        units.resize(units.size() - 2);
        out.notes.push_back("the closing bytes 0x0D 0x05 taken as the end of the code");
    }
    if (bytes[1] > 0) {
        out.notes.push_back("the packet asks for " + std::to_string(bytes[1]) +
                               " more sendings; the code is read once");
    }
    // After the durations: padding of zeros, or the bytes 0x0D 0x05 that
    // some tools put there as the end of the code.
    size_t after = 4 + length;
    if (after + 2 <= bytes.size() && bytes[after] == 0x0D && bytes[after + 1] == 0x05) after += 2;
    size_t nonzero = 0;
    for (size_t i = after; i < bytes.size(); ++i) nonzero += bytes[i] != 0;
    if (nonzero > 0) {
        out.notes.push_back(std::to_string(bytes.size() - 4 - length) +
                            " bytes after the durations passed over");
    }
    RunBuilder runs;
    for (size_t i = 0; i < units.size(); ++i) runs.add(i % 2 == 0 ? 1 : 0, units_to_us(units[i]));
    return runs.finish(out, error);
}

}  // namespace

bool write_broadlink(const IrSignal& signal, BroadlinkText form, std::string& text,
                     std::vector<std::string>& notes, std::string& why) {
    if (signal.durations_us.empty()) {
        why = "a Broadlink code needs durations";
        return false;
    }
    std::vector<uint8_t> bytes = {INFRARED, 0, 0, 0};
    auto put = [&](uint64_t units) {
        if (units < 256) {
            bytes.push_back(uint8_t(units));
        } else {
            bytes.insert(bytes.end(), {0, uint8_t(units >> 8), uint8_t(units)});
        }
    };
    for (uint32_t us : signal.durations_us) {
        const uint64_t units = us_to_units(us);
        if (units > MAX_UNITS) {
            why = "a duration of " + std::to_string(us) +
                  " us is longer than a Broadlink code's 65535 units of 1/32768 s (2 s)";
            return false;
        }
        put(units == 0 ? 1 : units);
    }
    if (signal.durations_us.size() % 2 == 1) put(CLOSING_SPACE);
    const size_t length = bytes.size() - 4;
    if (length > 0xFFFF) {
        why = "the code needs more than the 65535 bytes of a Broadlink packet";
        return false;
    }
    bytes[2] = uint8_t(length);
    bytes[3] = uint8_t(length >> 8);
    text.clear();
    if (form == BroadlinkText::base64) {
        text = encode_base64(bytes) + "\n";
    } else {
        char hex[3];
        for (uint8_t b : bytes) {
            std::snprintf(hex, sizeof hex, "%02x", unsigned(b));
            text += hex;
        }
        text += "\n";
    }
    if (signal.carrier_hz != 0 && (signal.carrier_hz < 36000 || signal.carrier_hz > 40000)) {
        notes.push_back(
            "a Broadlink code holds no carrier; the device sends its own "
            "(about 38 kHz), not " +
            std::to_string(signal.carrier_hz) + " Hz");
    }
    return true;
}

// ---------------------------------------------------------------------------
// The rows: one format read either way, written as base64 or as hex.

namespace {

template <BroadlinkText FORM>
bool write_row(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
               std::string& why) {
    std::string text;
    std::vector<std::string> notes;
    if (!write_broadlink(signal, FORM, text, notes, why)) return false;
    if (options.notes != nullptr) {
        options.notes->insert(options.notes->end(), notes.begin(), notes.end());
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

bool looks_like_base64(std::string_view content) { return looks_like(content, false); }
bool looks_like_hex(std::string_view content) { return looks_like(content, true); }

}  // namespace

extern const SignalFormat BROADLINK_FORMAT = {
    "broadlink",                                         // name
    "Broadlink code",                                    // title
    "Broadlink's packets in base64, as Home Assistant keeps them",  // help
    "broadlink",                                         // extension
    looks_like_base64,
    46,  // rank: after mode2 and the hex form, whose digits are base64 too
    read_broadlink,
    write_row<BroadlinkText::base64>,
    nullptr,  // remote
    nullptr,  // read_remote
    true,     // assumes_carrier: the devices send at about 38 kHz
};

extern const SignalFormat BROADLINK_HEX_FORMAT = {
    "broadlink-hex",                         // name
    "Broadlink hex code",                    // title
    "Broadlink's packets in hexadecimal",    // help
    "hex",                                   // extension
    looks_like_hex,
    44,  // rank: after the formats of words, as a packet is one
    read_broadlink,
    write_row<BroadlinkText::hex>,
    nullptr,  // remote
    nullptr,  // read_remote
    true,     // assumes_carrier
};
