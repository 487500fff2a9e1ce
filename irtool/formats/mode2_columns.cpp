#include "irtool/formats/mode2_columns.h"

#include <algorithm>
#include <string>
#include <vector>

#include "irtool/formats/exchange_text.h"

namespace {

// The lines mode2 prints before the durations, to standard output or error.
const char* const MODE2_TEXT[] = {"Using driver", "Using device", "Using raw access",
                                  "Trying device", "Warning:"};

enum class Kind { expected, mark, space };

struct Value {
    Kind kind;
    uint32_t us;
    bool suffix = false;  // "-pulse" or "-space": mode2's mark of the unexpected
    bool sign = false;    // "+N" or "-N"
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
        value.sign = true;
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
    return parse_count(word, value.us);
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
                return fail(error, number,
                            "expected a duration in microseconds (N, +N, -N, N-pulse or "
                            "N-space), not '" +
                                escape_controls(word) + "'");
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
    // Word by word, without keeping them: a file of any size is looked at
    // in place.
    LineCursor cursor(content);
    bool unsigned_value = false;
    for (std::string_view text; cursor.next(text);) {
        text = trimmed(text.substr(0, text.find('#')));
        if (is_mode2_text(text)) continue;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = std::min(text.find_first_of(" \t\v\f\r", at), text.size());
            Value value{};
            if (end > at && !parse_value(text.substr(at, end - at), value)) return false;
            unsigned_value = unsigned_value || (end > at && !value.sign);
            at = end + 1;
        }
    }
    return unsigned_value;
}

namespace {

bool read_mode2_columns(std::string_view content, const ReadRequest&, LoadedSignal& out,
                        IrError& error) {
    std::vector<Line> lines;
    size_t mode2_text = 0;
    if (!parse_lines(content, lines, error, mode2_text)) return false;
    RunBuilder runs;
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
            runs.add(mark ? 1 : 0, v.us);
            expect_mark = !expect_mark;
        }
    }
    return runs.finish(out, error);
}

}  // namespace

extern const SignalFormat MODE2_COLUMNS_FORMAT = {
    "mode2-m",                                        // name
    "mode2 -m file",                                  // title
    "LIRC's mode2 -m columns of durations, read only",  // help
    "mode2-m",                                        // extension
    looks_like_mode2_columns,
    28,  // rank: after Pronto, whose words may be all digits; before ir-ctl, whose
         // +N and -N words it also takes when plain numbers are among them
    read_mode2_columns,
    nullptr,  // write
    nullptr,  // remote
    nullptr,  // read_remote
    true,     // assumes_carrier: mode2 prints none
};
