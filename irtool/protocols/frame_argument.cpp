#include "irtool/protocols/frame_argument.h"

#include <cctype>
#include <cstdint>

#include "irtool/irp/notation.h"
#include "irtool/protocols/hex.h"
#include "irtool/protocols/scancodes.h"
#include "platform/numbers.h"

namespace {

// The forms PROTOCOL:ADDRESS:COMMAND[:FOURTH] that quivox-ir took before the
// protocol file, each sent as the protocol its name is an alias of, with the
// parameters worked out of A (the address), C (the command) and X (the
// fourth field, 0 when not given).
struct OlderForm {
    const char* name;
    uint32_t address_max, command_max;
    const char* fourth;  // what the fourth field is; nullptr: none
    uint32_t fourth_max;
    const char* parameters;  // "D=A,F=C"
    // The form whose frame this one makes where the address's high byte is
    // what that form sends there (necx:0xFB04:8 is nec:0x04:8): its name and
    // the condition; nullptr: none.
    const char* standard;
    const char* is_standard;
};

const OlderForm OLDER_FORMS[] = {
    {"nec", 0xFF, 0xFF, nullptr, 0, "D=A,F=C", nullptr, nullptr},
    {"necx", 0xFFFF, 0xFF, nullptr, 0, "D=A&255,S=A>>8,F=C", "nec", "(A>>8)==255-(A&255)"},
    {"nec32", 0xFFFF, 0xFFFF, nullptr, 0, "D=A&255,S=A>>8,F=C&255,E=C>>8", nullptr, nullptr},
    {"samsung", 0xFF, 0xFF, nullptr, 0, "D=A,S=A,F=C", nullptr, nullptr},
    {"samsungx", 0xFFFF, 0xFF, nullptr, 0, "D=A&255,S=A>>8,F=C", "samsung", "(A>>8)==(A&255)"},
    {"jvc", 0xFF, 0xFF, nullptr, 0, "D=A,F=C", nullptr, nullptr},
    {"sony12", 0x1F, 0x7F, nullptr, 0, "D=A,F=C", nullptr, nullptr},
    {"sony15", 0xFF, 0x7F, nullptr, 0, "D=A,F=C", nullptr, nullptr},
    {"sony20", 0x1F, 0x7F, "extended bits", 0xFF, "D=A,F=C,S=X", nullptr, nullptr},
    {"rc5", 0x1F, 0x7F, "toggle", 1, "D=A,F=C,T=X", nullptr, nullptr},
    {"rc6", 0xFF, 0xFF, "toggle", 1, "D=A,F=C,T=X", nullptr, nullptr},
    {"panasonic", 0xFFF, 0xFF, nullptr, 0, "D=(A&15)<<4,S=A>>4,F=C", nullptr, nullptr},
    {"sanyo", 0x1FFF, 0xFF, nullptr, 0, "D=A&255,S=A>>8,F=C", nullptr, nullptr},
    {"sharp", 0x1F, 0xFF, nullptr, 0, "D=A,F=C", nullptr, nullptr},
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Decimal, or hexadecimal after 0x.
bool parse_number(const std::string& text, uint64_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parse_whole(std::string_view(text).substr(2), value, 16);
    }
    return parse_whole(text, value);
}

const char* const NOT_A_NUMBER = "is not a number (decimal, or hexadecimal with 0x)";

bool field(const std::string& text, const char* what, uint32_t max, uint32_t& value,
           std::string& why) {
    uint64_t v = 0;
    if (!parse_number(text, v) || v > UINT32_MAX) {
        why = std::string(what) + " '" + text + "' " + NOT_A_NUMBER;
        return false;
    }
    if (v > max) {
        why = std::string(what) + " " + text + " is past " + std::to_string(max) + " (" +
              upper_hex(max) + ")";
        return false;
    }
    value = uint32_t(v);
    return true;
}

struct Fields : irp::Values {
    irp::Pool* pool;
    int64_t a, c, x;
    bool value_of(int name, int64_t& v) override {
        const std::string& n = pool->name(name);
        v = n == "A" ? a : n == "C" ? c : x;
        return n == "A" || n == "C" || n == "X";
    }
};

// The parameters of an older form's fields.
bool older_form(const irp::Database& database, const OlderForm& form,
                const std::vector<std::string>& parts, FrameRequest& request, std::string& why) {
    const size_t most = form.fourth != nullptr ? 4 : 3;
    if (parts.size() > most) {
        std::string joined = parts[0];
        for (size_t i = 1; i < parts.size(); ++i) joined += ":" + parts[i];
        why = std::string("expected ") + form.name + ":ADDRESS:COMMAND" +
              (form.fourth != nullptr ? std::string("[:") + form.fourth + "]" : "") + ", not '" +
              joined + "'";
        return false;
    }
    uint32_t address = 0, command = 0, fourth = 0;
    if (!field(parts[1], "address", form.address_max, address, why) ||
        !field(parts[2], "command", form.command_max, command, why) ||
        (parts.size() == 4 && !field(parts[3], form.fourth, form.fourth_max, fourth, why))) {
        return false;
    }
    irp::Pool pool;
    Fields values;
    values.pool = &pool;
    values.a = address;
    values.c = command;
    values.x = fourth;
    if (form.standard != nullptr) {
        int root = -1;
        int64_t holds = 0;
        if (irp::parse_expression(form.is_standard, pool, root, why) &&
            pool.evaluate(root, values, holds) && holds != 0) {
            why = "address " + parts[1] + " is the standard frame's: " + form.standard + ":" +
                  upper_hex(address & 0xFF) + ":" + parts[2];
            return false;
        }
    }
    request.protocol = database.find(form.name);
    request.parameters.clear();
    const std::string assignments = form.parameters;
    for (size_t start = 0; start <= assignments.size();) {
        size_t end = assignments.find(',', start);
        if (end == std::string::npos) end = assignments.size();
        const std::string one = assignments.substr(start, end - start);
        const size_t equals = one.find('=');
        int root = -1;
        int64_t v = 0;
        if (!irp::parse_expression(one.substr(equals + 1), pool, root, why) ||
            !pool.evaluate(root, values, v)) {
            return false;
        }
        request.parameters.push_back({one.substr(0, equals), v});
        start = end + 1;
    }
    return request.protocol != nullptr;
}

// NAME=VALUE words: the parameters by the field's names.
bool parameter_words(const std::vector<std::string>& words, FrameRequest& request,
                     std::string& why) {
    request.parameters.clear();
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t equals = words[i].find('=');
        if (equals == std::string::npos || equals == 0) {
            why = "expected PARAMETER=VALUE (D=4), not '" + words[i] + "'";
            return false;
        }
        const std::string name = words[i].substr(0, equals);
        const std::string text = words[i].substr(equals + 1);
        uint64_t v = 0;
        if (!parse_number(text, v) || v > uint64_t(INT64_MAX)) {
            why = name + " '" + text + "' " + NOT_A_NUMBER;
            return false;
        }
        request.parameters.push_back({name, int64_t(v)});
    }
    return true;
}

}  // namespace

bool parse_frame_arguments(const irp::Database& database, const std::vector<std::string>& words,
                           FrameRequest& request, std::string& why) {
    request = FrameRequest{};
    const std::string& first = words.front();
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t colon = first.find(':', start);
        parts.push_back(first.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() >= 2 && words.size() > 1) {
        why = "give the frame as " + first + " alone, or as PROTOCOL PARAMETER=VALUE...";
        return false;
    }
    if (parts.size() == 2) {
        uint64_t scancode = 0;
        if (!parse_number(parts[1], scancode)) {
            why = "scancode '" + parts[1] + "' " + NOT_A_NUMBER;
            return false;
        }
        return frame_of_kernel_scancode(database, parts[0], scancode, request, why);
    }
    if (parts.size() >= 3) {
        const std::string name = lower(parts[0]);
        for (const OlderForm& form : OLDER_FORMS) {
            if (name == form.name) return older_form(database, form, parts, request, why);
        }
        std::string names;
        for (const std::string& n : older_form_names()) names += (names.empty() ? "" : ", ") + n;
        why = "unknown protocol '" + parts[0] + "': " + names;
        return false;
    }
    request.protocol = database.find(first);
    if (request.protocol == nullptr) {
        why = "unknown protocol '" + first + "' (quivox-ir protocols lists them)";
        return false;
    }
    return parameter_words(words, request, why);
}

std::vector<std::string> older_form_names() {
    std::vector<std::string> names;
    for (const OlderForm& form : OLDER_FORMS) names.push_back(form.name);
    return names;
}
