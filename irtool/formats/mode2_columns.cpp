#include "irtool/formats/mode2_columns.h"

#include <string>
#include <vector>

#include "irtool/formats/text_fields.h"

namespace {

// The lines mode2 prints before the durations, to standard output or error.
const char* const MODE2_TEXT[] = {"Using driver", "Using device", "Using raw access",
                                  "Trying device", "Warning:"};

enum class Kind { expected, mark, space };

struct Value {
    Kind kind;
    uint32_t us;
    bool suffix = false;  // "-pulse" or "-space": mode2's mark of the unexpected
};

struct Line {
    size_t number;
    std::vector<Value> values;  // empty: an empty line
    bool marked = false;        // a value has "-pulse" or "-space"
};

bool is_mode2_text(std::string_view line) {
    for (const char* text : MODE2_TEXT) {
        if (line.compare(0, std::string_view(text).size(), text) == 0) return true;
    }
    return false;
}

// One word of a column: N, +N, -N, N-pulse or N-space.
bool parse_value(std::string_view word, Value& value) {
    Kind kind = Kind::expected;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        kind = word[0] == '+' ? Kind::mark : Kind::space;
        word.remove_prefix(1);
    } else if (word.size() > 6 && word.compare(word.size() - 6, 6, "-pulse") == 0) {
        kind = Kind::mark;
        word.remove_suffix(6);
        value.suffix = true;
    } else if (word.size() > 6 && word.compare(word.size() - 6, 6, "-space") == 0) {
        kind = Kind::space;
        word.remove_suffix(6);
        value.suffix = true;
    }
    value.kind = kind;
    return parse_decimal(word, value.us);
}

// The lines of `content`: their values, or an error naming the line.
bool parse_lines(std::string_view content, std::vector<Line>& lines, IrError& error,
                 size_t& mode2_text) {
    LineCursor cursor(content);
    for (std::string_view text; cursor.next(text);) {
        const size_t number = cursor.number();
        text = trimmed(text.substr(0, text.find('#')));
        if (is_mode2_text(text)) {
            ++mode2_text;
            continue;
        }
        Line line{number, {}, false};
        for (std::string_view word : split_words(text)) {
            Value value{};
            if (!parse_value(word, value)) {
                error = {number,
                         "expected a duration in microseconds (N, +N, -N, N-pulse or "
                         "N-space), not '" +
                             shown_text(word) + "'"};
                return false;
            }
            line.marked = line.marked || value.suffix;
            line.values.push_back(value);
        }
        lines.push_back(std::move(line));
    }
    return true;
}

}  // namespace

bool looks_like_mode2_columns(std::string_view content) {
    std::vector<Line> lines;
    IrError error;
    size_t mode2_text = 0;
    if (!parse_lines(content, lines, error, mode2_text)) return false;
    for (const Line& line : lines) {
        if (!line.values.empty()) return true;
    }
    return false;
}

CodesRead read_mode2_columns(std::string_view content) {
    CodesRead result;
    std::vector<Line> lines;
    size_t mode2_text = 0;
    if (!parse_lines(content, lines, result.error, mode2_text)) return result;
    RunJoiner joiner;
    bool first = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.values.empty()) continue;
        bool expect_mark = true;
        if (first) {
            // mode2's own first line: the space before the press alone on
            // it (then an empty line), or marks where it met a mark.
            const bool lone_space = line.values.size() == 1 && !line.marked &&
                                    i + 1 < lines.size() && lines[i + 1].values.empty();
            expect_mark = !(lone_space || line.marked);
            first = false;
        }
        for (const Value& v : line.values) {
            const bool mark = v.kind == Kind::expected ? expect_mark : v.kind == Kind::mark;
            joiner.add(mark, v.us);
            expect_mark = !expect_mark;
        }
    }
    if (joiner.runs().empty()) {
        result.error = {lines.empty() ? 0 : lines.back().number, "no mark among the durations"};
        return result;
    }
    if (joiner.dark_before_us() > 0) {
        result.notes.push_back(std::to_string(joiner.dark_before_us()) +
                               " us of space before the first mark left out");
    }
    if (joiner.joined() > 0) {
        result.notes.push_back(std::to_string(joiner.joined()) +
                               " runs joined to the run of the same kind before them");
    }
    if (joiner.zero_runs() > 0) {
        result.notes.push_back(std::to_string(joiner.zero_runs()) + " runs of 0 us left out");
    }
    NamedCode code;
    code.durations_us = std::move(joiner.runs());
    result.codes.push_back(std::move(code));
    result.ok = true;
    return result;
}
