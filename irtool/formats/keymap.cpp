#include "irtool/formats/keymap.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "irtool/formats/key_names.h"
#include "irtool/formats/text_fields.h"

namespace {

// The kernel protocols whose scancodes keymaps hold, each with the decoder
// ir-keytable enables for it.
const struct {
    const char* variant;
    const char* decoder;
} DECODERS[] = {
    {"nec", "nec"},       {"necx", "nec"},       {"nec32", "nec"},       {"rc5", "rc5"},
    {"rc5x_20", "rc5"},   {"rc5_sz", "rc-5-sz"}, {"rc6_0", "rc6"},       {"rc6_6a_20", "rc6"},
    {"rc6_6a_24", "rc6"}, {"rc6_6a_32", "rc6"},  {"rc6_mce", "rc6"},     {"sony12", "sony"},
    {"sony15", "sony"},   {"sony20", "sony"},    {"jvc", "jvc"},         {"sanyo", "sanyo"},
    {"sharp", "sharp"},   {"rc-mm-12", "rc-mm"}, {"rc-mm-24", "rc-mm"},  {"rc-mm-32", "rc-mm"},
    {"imon", "imon"},     {"xmp", "xmp"},        {"mce_kbd", "mce_kbd"},
};

// A line of the file without its comment: '#' outside a string.
std::string_view without_comment(std::string_view line) {
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == '\\' && quote == '"') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

// A TOML string, "…" (with \" \\ \t \n escapes) or '…' (as it stands).
bool parse_string(std::string_view text, std::string& value) {
    if (text.size() < 2 || (text[0] != '"' && text[0] != '\'') || text.back() != text[0]) {
        return false;
    }
    const char quote = text[0];
    value.clear();
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == quote) return false;
        if (c == '\\' && quote == '"') {
            if (i + 2 >= text.size()) return false;
            c = text[++i];
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            if (c != '\n' && c != '\t' && c != '"' && c != '\\') return false;
        }
        value += c;
    }
    return true;
}

// A TOML integer: decimal or 0x hexadecimal, '_' between digits, a sign.
bool parse_integer(std::string_view text, int64_t& value) {
    std::string digits;
    for (char c : text) {
        if (c != '_') digits += c;
    }
    if (digits.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const bool hex =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const long long v = std::strtoll(digits.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end != digits.c_str() + digits.size()) return false;
    value = v;
    return true;
}

// A scancode as ir-keytable reads its key: strtoul with base 0.
bool parse_scancode(std::string_view text, uint32_t& value) {
    const std::string digits(text);
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
    if (errno != 0 || end != digits.c_str() + digits.size() || v > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

std::string toml_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool looks_like_keymap(std::string_view content) {
    LineCursor lines(content);
    for (std::string_view line; lines.next(line);) {
        line = trimmed(without_comment(line));
        if (!line.empty()) return line == "[[protocols]]";
    }
    return false;
}

KeymapRead read_keymap(std::string_view content) {
    KeymapRead result;
    enum class Table { top, protocol, scancodes } table = Table::top;
    LineCursor lines(content);
    size_t number = 0;
    for (std::string_view raw; lines.next(raw);) {
        number = lines.number();
        const std::string_view line = trimmed(without_comment(raw));
        if (line.empty()) continue;
        if (line == "[[protocols]]") {
            result.protocols.emplace_back();
            result.protocols.back().line = number;
            table = Table::protocol;
            continue;
        }
        if (line == "[protocols.scancodes]") {
            if (table == Table::top) {
                result.error = {number, "[protocols.scancodes] before any [[protocols]]"};
                return result;
            }
            table = Table::scancodes;
            continue;
        }
        if (line[0] == '[') {
            result.error = {number, "the table " + shown_text(line) +
                                        " is none of a keymap's ([[protocols]], "
                                        "[protocols.scancodes])"};
            return result;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            result.error = {number, "expected 'key = value', not '" + shown_text(line) + "'"};
            return result;
        }
        std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        std::string unquoted;
        if (parse_string(key, unquoted)) key = unquoted;
        if (table == Table::top) {
            result.notes.push_back("line " + std::to_string(number) + ": '" + shown_text(key) +
                                   "' outside [[protocols]] passed over");
            continue;
        }
        KeymapProtocol& protocol = result.protocols.back();
        if (table == Table::scancodes) {
            KeymapProtocol::Scancode entry{0, "", number};
            if (!parse_scancode(key, entry.scancode)) {
                result.error = {number, "'" + shown_text(key) + "' is no scancode"};
                return result;
            }
            if (!parse_string(value, entry.key)) {
                result.error = {number, "the key of scancode " + std::string(key) +
                                            " needs a quoted name, not " + shown_text(value)};
                return result;
            }
            for (const KeymapProtocol::Scancode& s : protocol.scancodes) {
                if (s.scancode == entry.scancode) {
                    result.error = {number, "scancode " + std::string(key) +
                                                " is given twice (first on line " +
                                                std::to_string(s.line) + ")"};
                    return result;
                }
            }
            protocol.scancodes.push_back(std::move(entry));
            continue;
        }
        std::string text;
        int64_t number_value = 0;
        if (key == "name" || key == "protocol" || key == "variant") {
            if (!parse_string(value, text)) {
                result.error = {
                    number, std::string(key) + " needs a quoted string, not " + shown_text(value)};
                return result;
            }
            (key == "name"       ? protocol.name
             : key == "protocol" ? protocol.protocol
                                 : protocol.variant) = text;
        } else if (parse_integer(value, number_value)) {
            protocol.parameters.emplace_back(std::string(key), number_value);
        } else {
            result.notes.push_back("line " + std::to_string(number) + ": '" + shown_text(key) +
                                   "' is no number and is passed over");
        }
    }
    if (result.protocols.empty()) {
        result.error = {number, "no [[protocols]] table"};
        return result;
    }
    for (const KeymapProtocol& protocol : result.protocols) {
        if (protocol.protocol.empty()) {
            result.error = {protocol.line, "the [[protocols]] table gives no protocol"};
            return result;
        }
    }
    result.ok = true;
    return result;
}

std::vector<NamedCode> keymap_codes(const KeymapRead& keymap) {
    std::vector<NamedCode> codes;
    for (const KeymapProtocol& protocol : keymap.protocols) {
        const std::string kind =
            "kernel:" + (protocol.variant.empty() ? protocol.protocol : protocol.variant);
        for (const KeymapProtocol::Scancode& s : protocol.scancodes) {
            NamedCode code;
            code.name = s.key;
            code.line = s.line;
            code.reading = {kind, {{"scancode", s.scancode}}};
            codes.push_back(std::move(code));
        }
    }
    return codes;
}

std::string keymap_decoder(const std::string& variant) {
    for (const auto& d : DECODERS) {
        if (variant == d.variant) return d.decoder;
    }
    return "";
}

CodesWritten write_keymap(const std::string& name, const std::vector<KeymapEntry>& entries) {
    CodesWritten written;
    if (has_control_character(name)) {
        written.why = "the remote's name '" + shown_text(name) + "' holds a control character";
        return written;
    }
    std::vector<std::string> unnamed;
    for (const KeymapEntry& e : entries) {
        if (e.variant.empty() || keymap_decoder(e.variant).empty()) {
            written.why = e.code + ": no scancode of the kernel's decoders" +
                          (e.variant.empty() ? (e.why_none.empty() ? "" : " (" + e.why_none + ")")
                                             : " (its protocol " + e.variant + " has no decoder)");
            return written;
        }
        if (kernel_key_name(e.key).empty()) unnamed.push_back(e.code + " (" + e.key + ")");
    }
    if (!unnamed.empty()) {
        written.why = "no key name of the kernel: " + join_words(unnamed, ", ") +
                      "; name each code after its key (power: KEY_POWER, volumeup: KEY_VOLUMEUP)";
        return written;
    }
    // The kernel protocols in the order first given, each with its scancodes.
    std::vector<std::string> variants;
    for (const KeymapEntry& e : entries) {
        bool seen = false;
        for (const std::string& v : variants) seen = seen || v == e.variant;
        if (!seen) variants.push_back(e.variant);
    }
    char text[64];
    for (const std::string& variant : variants) {
        written.text += "[[protocols]]\nname = " + toml_string(name) +
                        "\nprotocol = " + toml_string(keymap_decoder(variant)) +
                        "\nvariant = " + toml_string(variant) + "\n[protocols.scancodes]\n";
        std::vector<const KeymapEntry*> done;
        for (const KeymapEntry& e : entries) {
            if (e.variant != variant) continue;
            const KeymapEntry* same = nullptr;
            for (const KeymapEntry* d : done) {
                if (d->scancode == e.scancode) same = d;
            }
            if (same != nullptr) {
                if (kernel_key_name(same->key) != kernel_key_name(e.key)) {
                    std::snprintf(text, sizeof text, "0x%x", unsigned(e.scancode));
                    written.text.clear();
                    written.why = same->code + " and " + e.code + " are both " + variant + " " +
                                  text + " but name different keys";
                    return written;
                }
                written.notes.push_back(e.code + " is " + same->code +
                                        " again; its scancode is written once");
                continue;
            }
            done.push_back(&e);
            std::snprintf(text, sizeof text, "0x%x = ", unsigned(e.scancode));
            written.text += text + toml_string(kernel_key_name(e.key)) + "\n";
        }
    }
    written.ok = true;
    return written;
}
