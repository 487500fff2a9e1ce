// What the readers and writers of the exchange formats (Pronto Hex, mode2,
// lircd.conf, ir-ctl, Flipper, Broadlink, sendir, keymaps) share: a line
// reader that takes the words of a file in place, the whole lines of a file,
// the numbers in those words, the runs they build into a signal, the errors
// they give and the lines of numbers they write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "irtool/formats/format.h"
#include "platform/signal_runs.h"

// `text` with each control byte written \xNN, as messages quote what a
// damaged file holds.
std::string escape_controls(std::string_view text);
// Whether `text` holds a byte below 0x20 or 0x7F, which no name in a file
// may hold: a line end in a name would make a line of its own.
bool has_control_character(std::string_view text);

// The classes of bytes the line reader tells apart, one table lookup a byte.
enum : uint8_t { OTHER_BYTE = 0, BLANK_BYTE = 1, LINE_END_BYTE = 2, COMMENT_BYTE = 4 };

struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (int c = '\t'; c <= '\r'; ++c) of[c] = BLANK_BYTE;
        of[int(' ')] = BLANK_BYTE;
        of[int('\n')] = LINE_END_BYTE;
        of[int('#')] = COMMENT_BYTE;
    }
};
inline constexpr ByteClasses BYTE_CLASSES;

inline uint8_t byte_class(char c) { return BYTE_CLASSES.of[static_cast<unsigned char>(c)]; }

// The lines of a file one at a time, each with its words, read in place in
// one pass: no copy of a line or a word is made. A line ends at LF; the CR
// before it is a blank like any other; `#` starts a comment to the end of
// the line where the format has comments. Lines without a word are passed
// over.
class LineReader {
public:
    LineReader(std::string_view content, bool comments)
        : at_(content.data()),
          end_(content.data() + content.size()),
          stop_(comments ? LINE_END_BYTE | COMMENT_BYTE : LINE_END_BYTE) {}

    // Moves to the next line that holds a word; false at the end.
    bool next() {
        const char* p = at_;
        const char* const end = end_;
        while (true) {
            if (started_) {
                // The rest of the line: nothing, or a comment or words left.
                while (p < end && *p != '\n') ++p;
                if (p == end) break;
                ++p;
            }
            started_ = true;
            ++number_;
            while (p < end && byte_class(*p) == BLANK_BYTE) ++p;
            if (p == end) break;
            if (!(byte_class(*p) & stop_)) {
                at_ = p;
                return true;
            }
        }
        at_ = p;
        return false;
    }

    // The line's next word; false when the line has no more.
    bool word(std::string_view& word) {
        uint32_t value;
        bool number;
        return number_word(word, 0, value, number);
    }

    // The line's next word, as word() gives it, read as whole microseconds
    // or hertz in the same pass: `number` tells whether it is decimal digits
    // only (after `skip` leading bytes, a sign), at most 4294967295.
    bool number_word(std::string_view& word, size_t skip, uint32_t& value, bool& number) {
        const char* p = at_;
        const char* const end = end_;
        while (p < end && byte_class(*p) == BLANK_BYTE) ++p;
        if (p == end || (byte_class(*p) & stop_)) {
            at_ = p;
            return false;
        }
        const char* const start = p;
        const uint8_t ends = BLANK_BYTE | stop_;
        p += std::min(skip, size_t(end - p));
        const char* const digits = p;
        // The digits first, with no look-up a byte: a duration is nothing
        // else. Read here in the same pass, not by parse_count: from_chars
        // on the word costs a third more instructions a line of mode2.
        uint64_t v = 0;
        for (; p < end; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
            if (digit > 9) break;
            v = v * 10 + digit;  // a long word wraps: it is no number anyway
        }
        const size_t count = size_t(p - digits);
        const char* const after_digits = p;
        while (p < end && !(byte_class(*p) & ends)) ++p;
        at_ = p;
        word = std::string_view(start, size_t(p - start));
        number = p == after_digits && count >= 1 && count <= 10 &&
                 v <= std::numeric_limits<uint32_t>::max();
        value = static_cast<uint32_t>(v);
        return true;
    }

    // Whether the line holds another word.
    bool more() {
        const char* p = at_;
        while (p < end_ && byte_class(*p) == BLANK_BYTE) ++p;
        at_ = p;
        return p < end_ && !(byte_class(*p) & stop_);
    }

    size_t number() const { return number_; }

private:
    const char* at_;
    const char* end_;
    uint8_t stop_;  // what ends the words of a line
    bool started_ = false;
    size_t number_ = 0;
};

// The lines of a text one at a time, numbered from 1, each whole, without
// its LF and a CR before it; a last line without LF is a line too. For the
// formats whose values run to the end of their line (a Flipper signal's
// name, a keymap's strings).
class LineCursor {
public:
    explicit LineCursor(std::string_view content) : content_(content) {}
    // The next line; false at the end.
    bool next(std::string_view& line);
    size_t number() const { return number_; }

private:
    std::string_view content_;
    size_t at_ = 0;
    size_t number_ = 0;
};

// `text` without the blanks (space, tab, CR, LF, VT, FF) at either end.
std::string_view trimmed(std::string_view text);
// The words of `text` between blanks.
std::vector<std::string_view> split_words(std::string_view text);
// `words` with `separator` between them.
std::string join_words(const std::vector<std::string>& words, const char* separator);

// Whether `word` is `lower_case` in any case.
template <size_t N>
bool is_word(std::string_view word, const char (&lower_case)[N]) {
    if (word.size() != N - 1) return false;
    // A letter's upper case differs from its lower case in bit 5 alone.
    unsigned differs = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        const char c = lower_case[i];
        const char folded = c >= 'a' && c <= 'z' ? static_cast<char>(word[i] | 0x20) : word[i];
        differs |= static_cast<unsigned char>(folded ^ c);
    }
    return differs == 0;
}

// Whether `test(i)` holds for some index i at which `text` holds `c`, tried
// from the start; memchr finds the candidates.
template <typename Test>
bool any_byte_where(std::string_view text, char c, Test test) {
    for (size_t at = 0; at < text.size();) {
        const void* hit = std::memchr(text.data() + at, c, text.size() - at);
        if (hit == nullptr) return false;
        at = size_t(static_cast<const char*>(hit) - text.data());
        if (test(at)) return true;
        ++at;
    }
    return false;
}

// Whether the word at index `at` is the first of its line (`first_only`),
// or follows a blank, outside a comment.
bool word_starts_at(std::string_view text, size_t at, bool first_only);

// Whole microseconds or hertz: decimal digits only, at most 4294967295.
bool parse_count(std::string_view text, uint32_t& value);
// A Pronto word: exactly four hexadecimal digits.
bool hex_word(std::string_view text, uint16_t& value);

// Sets `error` to `what` on `line` and returns false.
bool fail(IrError& error, size_t line, const std::string& what);
// Takes `value` as the carrier of `out`: whole hertz, 1 to 2147483647.
bool set_carrier(LoadedSignal& out, IrError& error, size_t line, std::string_view value);
// "WORD needs whole microseconds from 0 to 4294967295, not 'VALUE'".
bool duration_error(IrError& error, size_t line, const char* word, std::string_view value);
// `value` as whole microseconds, or that error.
inline bool duration_of(IrError& error, size_t line, const char* word, std::string_view value,
                        uint32_t& us) {
    if (parse_count(value, us)) return true;
    return duration_error(error, line, word, value);
}

// Collects (level, microseconds) pairs into the alternating runs of the
// signal model and says what it had to change.
class RunBuilder {
public:
    void add(int level, uint32_t us) {
        if (us == 0) {
            ++zero_runs_;
            return;
        }
        joined_ += join_run(durations_, level == 1, us, lead_in_us_);
    }

    // Hands the runs to `out`, with a note for each kind of change; false,
    // with `error`, when no pulse is left.
    bool finish(LoadedSignal& out, IrError& error);

private:
    std::vector<uint32_t> durations_;
    uint64_t lead_in_us_ = 0;
    uint32_t joined_ = 0;
    uint32_t zero_runs_ = 0;
};

// How write_numbers lays out its numbers: `per_line` to a line behind
// `indent`, each behind `mark_word` or `space_word` and right-aligned in
// `width` characters at least, one blank between two on a line.
struct NumberLayout {
    size_t per_line;
    const char* indent;
    const char* mark_word;
    const char* space_word;
    size_t width;
};

// Writes the first `count` of `d` as decimal numbers laid out as `layout`
// says, marks and spaces alternating from a mark.
void write_numbers(std::FILE* out, const std::vector<uint32_t>& d, size_t count,
                   const NumberLayout& layout);

// How many runs go up to the last mark: all but the space that closes the
// signal.
size_t through_last_mark(const std::vector<uint32_t>& d);
