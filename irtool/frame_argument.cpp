/*
 * Turns a frame typed as text, its parts separated by colons, into FrameFields. Two parts are a
 * name and a scancode, which go to frame_of_kernel_scancode; three or four are a name, an address,
 * a command and sometimes a fourth field, checked against the ranges in a table of forms. A
 * refusal made here puts its reason in `why`. By then `fields` may be partly filled, so it counts
 * only when the result is true.
 */
#include "irtool/frame_argument.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "irtool/scancodes.h"

// Printed when a name is unknown. It repeats the names in FORMS by hand, so a row added there
// needs its name here too.
const char* const FRAME_PROTOCOL_NAMES =
    "nec, necx, samsung, samsungx, jvc, sony12, sony15, sony20, rc5, rc6, panasonic";

namespace {

struct ProtocolForm {
    const char* name;
    Protocol protocol;
    bool extended;
    int bits;  // sony: 12, 15 or 20
    uint32_t address_max;
    uint32_t command_max;
    const char* fourth;  // what the optional fourth field is, or nullptr
    uint32_t fourth_max;
};

// Names are in lower case because the typed name is lowered before it is compared. The maxima are
// themselves allowed.
const ProtocolForm FORMS[] = {
    {"nec", Protocol::nec, false, 0, 0xFF, 0xFF, nullptr, 0},
    {"necx", Protocol::nec, true, 0, 0xFFFF, 0xFF, nullptr, 0},
    {"samsung", Protocol::samsung, false, 0, 0xFF, 0xFF, nullptr, 0},
    {"samsungx", Protocol::samsung, true, 0, 0xFFFF, 0xFF, nullptr, 0},
    {"jvc", Protocol::jvc, false, 0, 0xFF, 0xFF, nullptr, 0},
    {"sony12", Protocol::sony, false, 12, 0x1F, 0x7F, nullptr, 0},
    {"sony15", Protocol::sony, false, 15, 0xFF, 0x7F, nullptr, 0},
    {"sony20", Protocol::sony, false, 20, 0x1F, 0x7F, "extended bits", 0xFF},
    {"rc5", Protocol::rc5, false, 0, 0x1F, 0x7F, "toggle", 1},
    {"rc6", Protocol::rc6, false, 0, 0xFF, 0xFF, "toggle", 1},
    {"panasonic", Protocol::panasonic, false, 0, 0xFFF, 0xFF, nullptr, 0},
};

std::string lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, which a plain char may hold,
    // hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Takes digits only: a sign, a blank or empty text fails. A leading zero does not mean octal, so
// "010" is 10, and "0x" alone fails at its x.
bool parse_number(const std::string& text, uint32_t& value) {
    size_t i = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        i = 2;
        base = 16;
    }
    if (i >= text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            digit = std::tolower(c) - 'a' + 10;
        } else {
            return false;
        }
        v = v * base + static_cast<uint64_t>(digit);
        // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // cannot overflow 64 bits.
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

// A number past `max` is refused, but `value` has already been overwritten with it.
bool field(const std::string& text, const char* what, uint32_t max, uint32_t& value,
           std::string& why) {
    if (!parse_number(text, value)) {
        why =
            std::string(what) + " '" + text + "' is not a number (decimal, or hexadecimal with 0x)";
        return false;
    }
    if (value > max) {
        why = std::string(what) + " " + text + " is past " + std::to_string(max) + " (" + hex(max) +
              ")";
        return false;
    }
    return true;
}

}  // namespace

bool parse_frame_argument(const std::string& text, FrameFields& fields, std::string& why) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
        // Empty parts are kept: "nec:" gives "nec" and "", and the empty scancode is then refused
        // as no number.
        parts.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    const std::string name = lower(parts[0]);
    if (parts.size() == 2) {
        uint32_t scancode = 0;
        if (!parse_number(parts[1], scancode)) {
            why = "scancode '" + parts[1] + "' is not a number (decimal, or hexadecimal with 0x)";
            return false;
        }
        return frame_of_kernel_scancode(name, scancode, fields, why);
    }
    const ProtocolForm* form = nullptr;
    for (const ProtocolForm& f : FORMS) {
        if (name == f.name) form = &f;
    }
    if (form == nullptr) {
        why = "unknown protocol '" + parts[0] + "': " + FRAME_PROTOCOL_NAMES;
        return false;
    }
    const size_t most = form->fourth != nullptr ? 4 : 3;
    if (parts.size() < 3 || parts.size() > most) {
        why = std::string("expected ") + form->name + ":ADDRESS:COMMAND" +
              (form->fourth != nullptr ? std::string("[:") + form->fourth + "]" : "") + ", not '" +
              text + "'";
        return false;
    }
    fields = FrameFields{};
    fields.protocol = form->protocol;
    fields.extended = form->extended;
    fields.bits = form->bits;
    if (!field(parts[1], "address", form->address_max, fields.address, why) ||
        !field(parts[2], "command", form->command_max, fields.command, why)) {
        return false;
    }
    // Stays 0 when the fourth field is left out, which gives toggle 0 for rc5 and rc6.
    uint32_t fourth = 0;
    if (parts.size() == 4 && !field(parts[3], form->fourth, form->fourth_max, fourth, why)) {
        return false;
    }
    if (form->protocol == Protocol::sony) fields.extra = fourth;
    if (form->protocol == Protocol::rc5 || form->protocol == Protocol::rc6) {
        fields.toggle = static_cast<int>(fourth);
    }
    // The seventh command bit travels in the frame's field bit, so command 70 (64 + 6) is marked
    // extended, as decode_rc5 marks it.
    if (form->protocol == Protocol::rc5) fields.extended = fields.command >= 64;
    if (form->extended) {
        // An address whose high byte is what the standard frame sends there
        // is the standard frame, and is read back as one.
        const uint32_t low = fields.address & 0xFF;
        const uint32_t high = fields.address >> 8;
        // For necx:0xFB04:8, low is 0x04 and its complement 0xFB equals high, so the text is
        // refused and nec:0x4:8 is named instead. Samsung repeats the byte, so there 0x0707 is the
        // standard address.
        const uint32_t standard_high = form->protocol == Protocol::nec ? (~low & 0xFF) : low;
        if (high == standard_high) {
            why = "address " + parts[1] + " is the standard frame's: " +
                  (form->protocol == Protocol::nec ? "nec:" : "samsung:") + hex(low) + ":" +
                  parts[2];
            return false;
        }
    }
    return true;
}
