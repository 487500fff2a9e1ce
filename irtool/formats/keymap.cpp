#include "irtool/formats/keymap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "irtool/formats/key_names.h"
#include "irtool/formats/exchange_text.h"
#include "irtool/formats/readings.h"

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
            result.error = {number, "the table " + escape_controls(line) +
                                        " is none of a keymap's ([[protocols]], "
                                        "[protocols.scancodes])"};
            return result;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            result.error = {number, "expected 'key = value', not '" + escape_controls(line) + "'"};
            return result;
        }
        std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        std::string unquoted;
        if (parse_string(key, unquoted)) key = unquoted;
        if (table == Table::top) {
            result.notes.push_back("line " + std::to_string(number) + ": '" + escape_controls(key) +
                                   "' outside [[protocols]] passed over");
            continue;
        }
        KeymapProtocol& protocol = result.protocols.back();
        if (table == Table::scancodes) {
            KeymapProtocol::Scancode entry{0, "", number};
            if (!parse_scancode(key, entry.scancode)) {
                result.error = {number, "'" + escape_controls(key) + "' is no scancode"};
                return result;
            }
            if (!parse_string(value, entry.key)) {
                result.error = {number, "the key of scancode " + std::string(key) +
                                            " needs a quoted name, not " + escape_controls(value)};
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
                    number, std::string(key) + " needs a quoted string, not " + escape_controls(value)};
                return result;
            }
            (key == "name"       ? protocol.name
             : key == "protocol" ? protocol.protocol
                                 : protocol.variant) = text;
        } else if (parse_integer(value, number_value)) {
            protocol.parameters.emplace_back(std::string(key), number_value);
        } else {
            result.notes.push_back("line " + std::to_string(number) + ": '" + escape_controls(key) +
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

std::vector<RemoteCode> keymap_codes(const KeymapRead& keymap) {
    std::vector<RemoteCode> codes;
    for (const KeymapProtocol& protocol : keymap.protocols) {
        const std::string kind = KERNEL_READING_PREFIX +
                                 (protocol.variant.empty() ? protocol.protocol : protocol.variant);
        for (const KeymapProtocol::Scancode& s : protocol.scancodes) {
            RemoteCode code;
            code.name = s.key;
            code.line = s.line;
            code.reading = CodeReading{kind, {{"scancode", s.scancode}}};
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

bool write_keymap(const std::string& name, const std::vector<KeymapEntry>& entries,
                  std::string& text, std::vector<std::string>& notes, std::string& why) {
    text.clear();
    if (has_control_character(name)) {
        why = "the remote's name '" + escape_controls(name) + "' holds a control character";
        return false;
    }
    std::vector<std::string> unnamed;
    for (const KeymapEntry& e : entries) {
        if (e.variant.empty() || keymap_decoder(e.variant).empty()) {
            why = e.code + ": no scancode of the kernel's decoders" +
                          (e.variant.empty() ? (e.why_none.empty() ? "" : " (" + e.why_none + ")")
                                             : " (its protocol " + e.variant + " has no decoder)");
            return false;
        }
        if (kernel_key_name(e.key).empty()) unnamed.push_back(e.code + " (" + e.key + ")");
    }
    if (!unnamed.empty()) {
        why = "no key name of the kernel: " + join_words(unnamed, ", ") +
                      "; name each code after its key (power: KEY_POWER, volumeup: KEY_VOLUMEUP)";
        return false;
    }
    // The kernel protocols in the order first given, each with its scancodes.
    std::vector<std::string> variants;
    for (const KeymapEntry& e : entries) {
        bool seen = false;
        for (const std::string& v : variants) seen = seen || v == e.variant;
        if (!seen) variants.push_back(e.variant);
    }
    char hex[64];
    for (const std::string& variant : variants) {
        text += "[[protocols]]\nname = " + toml_string(name) +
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
                    std::snprintf(hex, sizeof hex, "0x%x", unsigned(e.scancode));
                    text.clear();
                    why = same->code + " and " + e.code + " are both " + variant + " " + hex +
                          " but name different keys";
                    return false;
                }
                notes.push_back(e.code + " is " + same->code +
                                        " again; its scancode is written once");
                continue;
            }
            done.push_back(&e);
            std::snprintf(hex, sizeof hex, "0x%x = ", unsigned(e.scancode));
            text += hex + toml_string(kernel_key_name(e.key)) + "\n";
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The row.

namespace {

bool read_keymap_remote(std::string_view content, RemoteRead& remote) {
    remote = RemoteRead{};
    KeymapRead keymap = read_keymap(content);
    remote.notes = std::move(keymap.notes);
    remote.last_line = size_t(std::count(content.begin(), content.end(), '\n')) + 1;
    if (!keymap.ok) {
        remote.error = keymap.error;
        return false;
    }
    remote.codes = keymap_codes(keymap);
    remote.ok = true;
    return true;
}

bool read_keymap_code(std::string_view content, const ReadRequest& request, LoadedSignal& out,
                      IrError& error) {
    return read_remote_code(read_keymap_remote, content, request, out, error);
}

// Each code's key name and its kernel scancode: its reading's, or that of
// the frames of its signal.
KeymapEntry entry_of(const NamedSignal& code) {
    KeymapEntry entry;
    entry.code = code.name;
    entry.key = key_name_for(code.name);
    CodeReading reading = code.reading;
    if (reading.empty()) {
        CodeFrames frames;
        if (!code_frames(code.signal, frames, entry.why_none)) return entry;
        reading = frames.reading;
    }
    if (!kernel_scancode_of(reading, entry.variant, entry.scancode, entry.why_none)) {
        entry.variant.clear();
    }
    return entry;
}

bool write_keymap_codes(const std::vector<NamedSignal>& codes, const WriteOptions& options,
                        std::FILE* out, std::string& why) {
    std::vector<KeymapEntry> entries;
    for (const NamedSignal& code : codes) entries.push_back(entry_of(code));
    std::string text;
    std::vector<std::string> notes;
    if (!write_keymap(options.remote_name, entries, text, notes, why)) return false;
    if (options.notes != nullptr) {
        options.notes->insert(options.notes->end(), notes.begin(), notes.end());
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

bool write_keymap_signal(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                         std::string& why) {
    return write_keymap_codes({{options.code_name, signal}}, options, out, why);
}

const RemoteWriter KEYMAP_REMOTE = {write_keymap_codes};

}  // namespace

extern const SignalFormat KEYMAP_FORMAT = {
    "keymap",                                    // name
    "ir-keytable keymap",                        // title
    "ir-keytable's TOML keymaps of scancodes",   // help
    "toml",                                      // extension
    looks_like_keymap,
    14,  // rank: a first line "[[protocols]]" is no other format's
    read_keymap_code,
    write_keymap_signal,
    &KEYMAP_REMOTE,
    read_keymap_remote,
    false,  // assumes_carrier: a rendered scancode has its protocol's
};
