#include "irtool/protocols/shown.h"

#include <map>
#include <mutex>

#include "irtool/irp/notation.h"

namespace {

struct CompiledField {
    std::string name;
    int digits = 0;
    int node = -1;
};

struct CompiledLine {
    std::string title, variant;
    std::vector<CompiledField> fields;
    int condition = -1;
    bool repeat = false;
};

struct CompiledShows {
    std::vector<irp::ShownLine> source;  // what they were made of
    irp::Pool pool;
    std::vector<CompiledLine> lines;
};

std::string trimmed(const std::string& s) {
    size_t from = 0, to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
    return s.substr(from, to - from);
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == at) {
            parts.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

bool only_parameters(const irp::Protocol& p, const irp::Pool& pool, int node, std::string& why) {
    std::vector<int> names;
    pool.names_in(node, names);
    for (int n : names) {
        const int mine = p.plan.irp.pool.find_name(pool.name(n));
        if (mine < 0 || p.plan.irp.parameter(mine) == nullptr) {
            why = "'" + pool.name(n) + "' is no parameter";
            return false;
        }
    }
    return true;
}

bool compile_line(const irp::Protocol& p, const irp::ShownLine& line, CompiledShows& out,
                  std::string& why) {
    CompiledLine c;
    c.repeat = line.repeat;
    const std::vector<std::string> parts = split(line.text, ',');
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) {
        why = "a title and a variant come first";
        return false;
    }
    c.title = parts[0];
    c.variant = parts[1];
    for (size_t i = 2; i < parts.size(); ++i) {
        const size_t equals = parts[i].find('=');
        if (equals == std::string::npos || equals == 0) {
            why = "'" + parts[i] + "' is no NAME=EXPRESSION";
            return false;
        }
        CompiledField f;
        f.name = trimmed(parts[i].substr(0, equals));
        const size_t colon = f.name.find(':');
        if (colon != std::string::npos) {
            const std::string digits = f.name.substr(colon + 1);
            f.name = f.name.substr(0, colon);
            if (digits.size() != 1 || digits[0] < '1' || digits[0] > '9') {
                why = "'" + parts[i] + "' needs 1 to 9 digits";
                return false;
            }
            f.digits = digits[0] - '0';
        }
        if (!irp::parse_expression(parts[i].substr(equals + 1), out.pool, f.node, why) ||
            !only_parameters(p, out.pool, f.node, why)) {
            return false;
        }
        c.fields.push_back(f);
    }
    if (!line.condition.empty() &&
        (!irp::parse_expression(line.condition, out.pool, c.condition, why) ||
         !only_parameters(p, out.pool, c.condition, why))) {
        return false;
    }
    out.lines.push_back(std::move(c));
    return true;
}

bool compile_shows(const irp::Protocol& p, CompiledShows& out, std::string& why) {
    out = CompiledShows{};
    out.source = p.entry.shown;
    for (const irp::ShownLine& line : p.entry.shown) {
        if (!compile_line(p, line, out, why)) {
            why = "protocol " + p.entry.name + ": show " + line.text + ": " + why;
            why = "protocols.irp:" + std::to_string(line.line) + ": " + why;
            return false;
        }
    }
    return true;
}

bool same_source(const std::vector<irp::ShownLine>& a, const std::vector<irp::ShownLine>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].condition != b[i].condition ||
            a[i].repeat != b[i].repeat) {
            return false;
        }
    }
    return true;
}

// The show lines of `p`, compiled on first use (and again should another
// database put other lines at the same place). Threads may ask at once (the
// robustness scoreboard's): the cache is theirs one at a time, and a
// protocol's entry, once compiled, stays where it is.
const CompiledShows& shows_of(const irp::Protocol& p) {
    static std::map<const irp::Protocol*, CompiledShows> cache;
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    CompiledShows& shows = cache[&p];
    if (!same_source(shows.source, p.entry.shown) ||
        (shows.lines.empty() && !p.entry.shown.empty())) {
        std::string why;
        if (!compile_shows(p, shows, why)) shows.lines.clear();
    }
    return shows;
}

// Appends "NAME VALUE": the value in decimal, or as 0x and at least
// `hex_digits` upper-case hexadecimal digits; the text cut at 95 characters,
// as a line of reports has always had it.
void append_field(std::string& out, const FieldValue& f) {
    const size_t from = out.size();
    out += f.name;
    out += ' ';
    char digits[20];
    size_t n = 0;
    uint64_t v = f.value;
    if (f.hex_digits == 0) {
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
    } else {
        out += "0x";
        do {
            digits[n++] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        } while (v != 0);
        while (n < size_t(f.hex_digits)) digits[n++] = '0';
    }
    while (n > 0) out += digits[--n];
    constexpr size_t MOST = 95;
    if (out.size() - from > MOST) out.resize(from + MOST);
}

std::string parameters_text(const std::string& name, const std::vector<irp::NamedValue>& values) {
    std::string out = name;
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i == 0 ? " " : ",") + values[i].name + "=" + std::to_string(values[i].value);
    }
    return out;
}

}  // namespace

ShownFrame shown_frame(const irp::Protocol& protocol,
                       const std::vector<irp::NamedValue>& parameters, bool repeat, bool ditto) {
    const CompiledShows& shows = shows_of(protocol);
    irp::NamedValues values(shows.pool, parameters);
    bool repeat_lines = false;
    for (const CompiledLine& line : shows.lines) repeat_lines = repeat_lines || line.repeat;
    // The first line of the part's kind whose condition holds.
    auto first_holding = [&](bool of_repeats) -> const CompiledLine* {
        for (const CompiledLine& line : shows.lines) {
            int64_t holds = 1;
            if (line.repeat != of_repeats) continue;
            if (line.condition >= 0 && !shows.pool.evaluate(line.condition, values, holds))
                continue;
            if (holds != 0) return &line;
        }
        return nullptr;
    };
    ShownFrame shown;
    const CompiledLine* line = nullptr;
    if (repeat && repeat_lines) {
        line = first_holding(true);
    } else if (ditto) {
        // A repeat without bits of its own: "NEC repeat".
        const CompiledLine* any = shows.lines.empty() ? nullptr : &shows.lines.front();
        shown.title = any != nullptr ? any->title : protocol.entry.name;
        shown.ours = any != nullptr;
        shown.variant = "repeat";
        shown.summary = shown.title + " repeat";
        return shown;
    } else {
        line = first_holding(false);
    }
    if (line == nullptr) {
        shown.title = protocol.entry.name;
        shown.summary = parameters_text(protocol.entry.name, parameters);
        return shown;
    }
    shown.ours = true;
    shown.title = line->title;
    shown.variant = line->variant;
    shown.summary.reserve(64);
    shown.summary = shown.title;
    if (shown.variant != "standard") {
        shown.summary += ' ';
        shown.summary += shown.variant;
    }
    shown.fields.reserve(line->fields.size());
    for (const CompiledField& f : line->fields) {
        int64_t v = 0;
        shows.pool.evaluate(f.node, values, v);
        shown.fields.push_back({f.name, uint64_t(v), f.digits});
        shown.summary += shown.fields.size() == 1 ? " " : ", ";
        append_field(shown.summary, shown.fields.back());
    }
    return shown;
}

bool check_show_lines(const irp::Database& database, std::string& why) {
    for (size_t i = 0; i < database.size(); ++i) {
        CompiledShows shows;
        if (!compile_shows(database.protocol(i), shows, why)) return false;
    }
    return true;
}
