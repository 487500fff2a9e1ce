#include "irtool/protocols/frame_argument.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "irtool/protocols/hex.h"
#include "irtool/protocols/scancodes.h"
#include "platform/numbers.h"

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Decimal, or hexadecimal after 0x; at most 0xFFFFFFFF.
bool parse_number(const std::string& text, uint32_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parse_whole(std::string_view(text).substr(2), value, 16);
    }
    return parse_whole(text, value);
}

bool field(const std::string& text, const char* what, uint32_t max, uint32_t& value,
           std::string& why) {
    if (!parse_number(text, value)) {
        why =
            std::string(what) + " '" + text + "' is not a number (decimal, or hexadecimal with 0x)";
        return false;
    }
    if (value > max) {
        why = std::string(what) + " " + text + " is past " + std::to_string(max) + " (" +
              upper_hex(max) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool parse_frame_argument(const std::string& text, FrameFields& fields, std::string& why) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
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
    const ProtocolFamily* family = nullptr;
    const ProtocolForm* form = nullptr;
    for (const ProtocolFamily* row : protocol_table()) {
        for (const ProtocolForm& f : row->forms) {
            if (name == f.name) {
                family = row;
                form = &f;
            }
        }
    }
    if (form == nullptr) {
        why = "unknown protocol '" + parts[0] + "': " + frame_protocol_names();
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
    fields.protocol = family->protocol;
    if (!field(parts[1], "address", form->address_max, fields.address, why) ||
        !field(parts[2], "command", form->command_max, fields.command, why)) {
        return false;
    }
    uint32_t fourth = 0;
    if (parts.size() == 4 && !field(parts[3], form->fourth, form->fourth_max, fourth, why)) {
        return false;
    }
    return family->fill_form(*form, parts, fourth, fields, why);
}
