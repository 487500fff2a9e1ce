#include "irtool/irp/protocol_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace irp {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trimmed(const std::string& s) {
    size_t from = 0, to = s.size();
    while (from < to && blank(s[from])) ++from;
    while (to > from && blank(s[to - 1])) --to;
    return s.substr(from, to - from);
}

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
            before = trimmed(value.substr(0, i));
            condition = trimmed(value.substr(i + 2));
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
    split_if(trimmed(value.substr(space)), k.layout, k.condition);
}

}  // namespace

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool read_protocol_file(const std::string& text, const std::string& file_name,
                        std::vector<ProtocolEntry>& out, std::string& why) {
    out.clear();
    size_t line_number = 0;
    auto fail = [&](size_t line, const std::string& what) {
        why = file_name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    // Names so far (unique without case) and aliases (unique as written,
    // among names too: `nec` may name NEC1 beside the protocol NEC).
    std::vector<std::string> names, aliases;
    auto unique_name = [&](const std::string& name) {
        for (const std::string& other : names) {
            if (same_name(other, name)) return false;
        }
        for (const std::string& other : aliases) {
            if (other == name) return false;
        }
        names.push_back(name);
        return true;
    };
    auto unique_alias = [&](const std::string& alias) {
        for (const std::vector<std::string>* list : {&names, &aliases}) {
            for (const std::string& other : *list) {
                if (other == alias) return false;
            }
        }
        aliases.push_back(alias);
        return true;
    };
    auto finish = [&]() {
        if (!out.empty() && out.back().irp.empty()) {
            return fail(out.back().line, "protocol " + out.back().name + " has no irp");
        }
        return true;
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(at, end - at));
        at = end + 1;
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        size_t space = 0;
        while (space < line.size() && !blank(line[space])) ++space;
        const std::string key = line.substr(0, space);
        const std::string value = trimmed(line.substr(space));
        if (key == "protocol") {
            if (!finish()) return false;
            if (value.empty()) return fail(line_number, "a protocol without a name");
            if (!unique_name(value))
                return fail(line_number, "the name " + value + " is given twice");
            ProtocolEntry entry;
            entry.name = value;
            entry.line = line_number;
            out.push_back(std::move(entry));
            continue;
        }
        if (out.empty()) return fail(line_number, "'" + key + "' before the first protocol");
        ProtocolEntry& e = out.back();
        auto flag = [&](bool& target) {
            if (value != "true" && value != "false") {
                return fail(line_number, key + " is true or false, not '" + value + "'");
            }
            target = value == "true";
            return true;
        };
        auto measure = [&](std::optional<double>& target, bool may_be_negative) {
            double v;
            if (!number(value, v) || (v < 0 && !(may_be_negative && v == -1))) {
                return fail(line_number, key + " is a number, not '" + value + "'");
            }
            target = v;
            return true;
        };
        if (value.empty()) return fail(line_number, key + " without a value");
        if (key == "irp") {
            if (!e.irp.empty()) return fail(line_number, "a second irp for " + e.name);
            e.irp = value;
        } else if (key == "prefer-over") {
            Preference p;
            p.line = line_number;
            split_if(value, p.protocol, p.condition);
            if (p.protocol.empty()) return fail(line_number, "prefer-over needs a protocol");
            e.prefer_over.push_back(p);
        } else if (key == "alias") {
            if (!unique_alias(value))
                return fail(line_number, "the name " + value + " is given twice");
            e.aliases.push_back(value);
        } else if (key == "decode-only") {
            if (!flag(e.decode_only)) return false;
        } else if (key == "reject-repeatless") {
            if (!flag(e.reject_repeatless)) return false;
        } else if (key == "carrier-required") {
            if (!flag(e.carrier_required)) return false;
        } else if (key == "relative-tolerance") {
            if (!measure(e.relative_tolerance, false)) return false;
            if (*e.relative_tolerance >= 1) {
                return fail(line_number, "relative-tolerance is a fraction below 1");
            }
        } else if (key == "absolute-tolerance") {
            if (!measure(e.absolute_tolerance, false)) return false;
        } else if (key == "frequency-tolerance") {
            if (!measure(e.frequency_tolerance, true)) return false;
        } else if (key == "minimum-leadout") {
            if (!measure(e.minimum_leadout, false)) return false;
        } else if (key == "kernel") {
            KernelLine k;
            k.line = line_number;
            kernel_parts(value, k);
            if (k.layout.empty()) return fail(line_number, "kernel needs a scancode layout");
            e.kernel.push_back(k);
        } else if (key == "show" || key == "show-repeat") {
            ShownLine shown;
            shown.line = line_number;
            shown.repeat = key == "show-repeat";
            split_if(value, shown.text, shown.condition);
            e.shown.push_back(shown);
        } else if (key == "note") {
            e.note += (e.note.empty() ? "" : " ") + value;
        } else {
            return fail(line_number, "unknown key '" + key + "'");
        }
    }
    return finish();
}

}  // namespace irp
