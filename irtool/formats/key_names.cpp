#include "irtool/formats/key_names.h"

#include <cctype>

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_alphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Universal remotes' names for keys the kernel names otherwise, as
// letters, digits, '+' and '-' alone, in lower case.
const struct {
    const char* stem;
    const char* key;
} REMOTE_NAMES[] = {
    {"volup", "KEY_VOLUMEUP"},     {"vol+", "KEY_VOLUMEUP"},   {"voldn", "KEY_VOLUMEDOWN"},
    {"voldown", "KEY_VOLUMEDOWN"}, {"vol-", "KEY_VOLUMEDOWN"}, {"chnext", "KEY_CHANNELUP"},
    {"chup", "KEY_CHANNELUP"},     {"ch+", "KEY_CHANNELUP"},   {"chprev", "KEY_CHANNELDOWN"},
    {"chdown", "KEY_CHANNELDOWN"}, {"ch-", "KEY_CHANNELDOWN"},
};

}  // namespace

std::string kernel_key_name(std::string_view name) {
    const std::string wanted = upper(name);
    for (size_t i = 0; i < KERNEL_KEY_NAME_COUNT; ++i) {
        if (wanted == KERNEL_KEY_NAMES[i]) return wanted;
    }
    return "";
}

std::string key_name_for(std::string_view stem) {
    std::string known = kernel_key_name(stem);
    if (!known.empty()) return known;
    std::string key = "KEY_";  // and the stem, each run of other characters one '_'
    std::string bare;          // the stem's letters, digits and signs, in lower case
    bool gap = false;
    for (char c : stem) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '+' || c == '-') bare += c;
        if (!is_alphanumeric(c)) {
            gap = true;
            continue;
        }
        if (gap && key.size() > 4) key += '_';
        gap = false;
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        bare += lower;
    }
    // A remote's digit is KEY_NUMERIC_n, not the keyboard's KEY_n.
    if (bare.size() == 1 && std::isdigit(static_cast<unsigned char>(bare[0]))) {
        return "KEY_NUMERIC_" + bare;
    }
    known = kernel_key_name(key);
    if (!known.empty()) return known;
    // Without the '_' between words: "volume up" is KEY_VOLUMEUP.
    std::string joined;
    for (char c : key.substr(4)) {
        if (c != '_') joined += c;
    }
    known = kernel_key_name("KEY_" + joined);
    if (!known.empty()) return known;
    for (const auto& alias : REMOTE_NAMES) {
        if (bare == alias.stem) return alias.key;
    }
    return std::string(stem);
}
