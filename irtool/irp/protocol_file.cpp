#include "irtool/irp/protocol_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

namespace irp {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    size_t from = 0, to = s.size();
    while (from < to && blank(s[from])) ++from;
    while (to > from && blank(s[to - 1])) --to;
    return s.substr(from, to - from);
}

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Names as they compare, without case: hashed and compared letter by
// letter in lower case.
struct FoldedHash {
    size_t operator()(std::string_view s) const {
        uint64_t h = 14695981039346656037ull;  // FNV-1a
        for (char c : s) h = (h ^ uint8_t(lower(c))) * 1099511628211ull;
        return size_t(h);
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    }
};

// A number of the whole value, finite: "0.2", "100", "-1".
bool number(const std::string& value, double& out) {
    if (value.empty()) return false;
    char* end = nullptr;
    out = std::strtod(value.c_str(), &end);
    return end == value.c_str() + value.size() && std::isfinite(out);
}

// `if` as a word of its own splits what comes before it from a condition.
void split_if(const std::string& value, std::string& before, std::string& condition) {
    for (size_t i = 0; i + 2 <= value.size(); ++i) {
        const bool start = i == 0 || blank(value[i - 1]);
        const bool end = i + 2 == value.size() || blank(value[i + 2]);
        if (start && end && value.compare(i, 2, "if") == 0) {
            before = trimmed(std::string_view(value).substr(0, i));
            condition = trimmed(std::string_view(value).substr(i + 2));
            return;
        }
    }
    before = value;
    condition.clear();
}

void kernel_parts(const std::string& value, KernelLine& k) {
    size_t space = 0;
    while (space < value.size() && !blank(value[space])) ++space;
    k.protocol = value.substr(0, space);
    split_if(std::string(trimmed(std::string_view(value).substr(space))), k.layout, k.condition);
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

// The entries from offset `at` of `text` on, the line there being line
// `line_number` + 1: every entry to the end, their names checked to be
// unique (`whole`), or the one entry there, up to the next.
bool read_entries(std::string_view text, size_t at, size_t line_number, bool whole,
                  const std::string& file_name, std::vector<ProtocolEntry>& out, std::string& why) {
    out.clear();
    auto fail = [&](size_t line, const std::string& what) {
        why = file_name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    // Names so far (unique without case), and names and aliases as written
    // (an alias is unique as written, among names too: `nec` may name NEC1
    // beside the protocol NEC). Views into `text`.
    std::unordered_set<std::string_view, FoldedHash, FoldedEqual> names;
    std::unordered_set<std::string_view> written;
    if (whole) {
        names.reserve(256);
        written.reserve(512);
    }
    auto unique_name = [&](std::string_view name) {
        if (written.count(name) != 0 || !names.insert(name).second) return false;
        written.insert(name);
        return true;
    };
    auto unique_alias = [&](std::string_view alias) { return written.insert(alias).second; };
    auto finish = [&]() {
        if (!out.empty() && out.back().irp.empty()) {
            return fail(out.back().line, "protocol " + out.back().name + " has no irp");
        }
        return true;
    };
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        size_t space = 0;
        while (space < line.size() && !blank(line[space])) ++space;
        const std::string_view key_text = line.substr(0, space);
        const std::string_view value_text = trimmed(line.substr(space));
        std::string value(value_text);
        if (key_text == "protocol") {
            if (!finish()) return false;
            if (!whole && !out.empty()) return true;
            if (value.empty()) return fail(line_number, "a protocol without a name");
            if (whole && !unique_name(value_text))
                return fail(line_number, "the name " + value + " is given twice");
            ProtocolEntry entry;
            entry.name = std::move(value);
            entry.line = line_number;
            out.push_back(std::move(entry));
            continue;
        }
        // The key as messages name it.
        auto key = [&] { return std::string(key_text); };
        if (out.empty()) return fail(line_number, "'" + key() + "' before the first protocol");
        ProtocolEntry& e = out.back();
        auto flag = [&](bool& target) {
            if (value != "true" && value != "false") {
                return fail(line_number, key() + " is true or false, not '" + value + "'");
            }
            target = value == "true";
            return true;
        };
        auto measure = [&](std::optional<double>& target, bool may_be_negative) {
            double v;
            if (!number(value, v) || (v < 0 && !(may_be_negative && v == -1))) {
                return fail(line_number, key() + " is a number, not '" + value + "'");
            }
            target = v;
            return true;
        };
        if (value.empty()) return fail(line_number, key() + " without a value");
        if (key_text == "irp") {
            if (!e.irp.empty()) return fail(line_number, "a second irp for " + e.name);
            e.irp = std::move(value);
        } else if (key_text == "prefer-over") {
            Preference p;
            p.line = line_number;
            split_if(value, p.protocol, p.condition);
            if (p.protocol.empty()) return fail(line_number, "prefer-over needs a protocol");
            e.prefer_over.push_back(p);
        } else if (key_text == "alias") {
            if (whole && !unique_alias(value_text))
                return fail(line_number, "the name " + value + " is given twice");
            e.aliases.push_back(std::move(value));
        } else if (key_text == "decode-only") {
            if (!flag(e.decode_only)) return false;
        } else if (key_text == "reject-repeatless") {
            if (!flag(e.reject_repeatless)) return false;
        } else if (key_text == "carrier-required") {
            if (!flag(e.carrier_required)) return false;
        } else if (key_text == "relative-tolerance") {
            if (!measure(e.relative_tolerance, false)) return false;
            if (*e.relative_tolerance >= 1) {
                return fail(line_number, "relative-tolerance is a fraction below 1");
            }
        } else if (key_text == "absolute-tolerance") {
            if (!measure(e.absolute_tolerance, false)) return false;
        } else if (key_text == "frequency-tolerance") {
            if (!measure(e.frequency_tolerance, true)) return false;
        } else if (key_text == "minimum-leadout") {
            if (!measure(e.minimum_leadout, false)) return false;
        } else if (key_text == "kernel") {
            KernelLine k;
            k.line = line_number;
            kernel_parts(value, k);
            if (k.layout.empty()) return fail(line_number, "kernel needs a scancode layout");
            e.kernel.push_back(k);
        } else if (key_text == "show" || key_text == "show-repeat") {
            ShownLine shown;
            shown.line = line_number;
            shown.repeat = key_text == "show-repeat";
            split_if(value, shown.text, shown.condition);
            e.shown.push_back(shown);
        } else if (key_text == "note") {
            e.note += (e.note.empty() ? "" : " ") + value;
        } else {
            return fail(line_number, "unknown key '" + key() + "'");
        }
    }
    return finish();
}

}  // namespace

bool read_protocol_file(const std::string& text, const std::string& file_name,
                        std::vector<ProtocolEntry>& out, std::string& why) {
    return read_entries(text, 0, 0, true, file_name, out, why);
}

bool read_protocol_entry(std::string_view text, size_t at, size_t line,
                         const std::string& file_name, ProtocolEntry& out, std::string& why) {
    std::vector<ProtocolEntry> one;
    if (!read_entries(text, at, line - 1, false, file_name, one, why)) return false;
    if (one.size() != 1 || one[0].line != line) {
        why = file_name + ":" + std::to_string(line) + ": no protocol begins here";
        return false;
    }
    out = std::move(one[0]);
    return true;
}

}  // namespace irp
