#include "irtool/formats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "textsamples/duration_line.h"
#include "textsamples/record_text.h"
#include "textsamples/text_file.h"

namespace {

// The classes of bytes the line reader tells apart, one table lookup a byte.
enum : uint8_t { OTHER = 0, BLANK = 1, LINE_END = 2, COMMENT = 4 };

struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (int c = '\t'; c <= '\r'; ++c) of[c] = BLANK;
        of[int(' ')] = BLANK;
        of[int('\n')] = LINE_END;
        of[int('#')] = COMMENT;
    }
};
constexpr ByteClasses BYTE_CLASSES;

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
          stop_(comments ? LINE_END | COMMENT : LINE_END) {}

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
            while (p < end && class_of(*p) == BLANK) ++p;
            if (p == end) break;
            if (!(class_of(*p) & stop_)) {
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
        while (p < end && class_of(*p) == BLANK) ++p;
        if (p == end || (class_of(*p) & stop_)) {
            at_ = p;
            return false;
        }
        const char* const start = p;
        const uint8_t ends = BLANK | stop_;
        p += std::min(skip, size_t(end - p));
        const char* const digits = p;
        // The digits first, with no look-up a byte: a duration is nothing else.
        uint64_t v = 0;
        for (; p < end; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
            if (digit > 9) break;
            v = v * 10 + digit;  // a long word wraps: it is no number anyway
        }
        const size_t count = size_t(p - digits);
        const char* const after_digits = p;
        while (p < end && !(class_of(*p) & ends)) ++p;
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
        while (p < end_ && class_of(*p) == BLANK) ++p;
        at_ = p;
        return p < end_ && !(class_of(*p) & stop_);
    }

    size_t number() const { return number_; }

private:
    static uint8_t class_of(char c) { return BYTE_CLASSES.of[static_cast<unsigned char>(c)]; }

    const char* at_;
    const char* end_;
    uint8_t stop_;  // what ends the words of a line
    bool started_ = false;
    size_t number_ = 0;
};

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

std::string shown(std::string_view word) { return escape_controls(word); }

// Whole microseconds or hertz: decimal digits only, at most 4294967295.
inline bool parse_count(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned('0');
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    if (v > std::numeric_limits<uint32_t>::max()) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A Pronto word: exactly four hexadecimal digits.
bool hex_word(std::string_view text, uint16_t& value) {
    if (text.size() != 4) return false;
    unsigned v = 0;
    for (char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0) return false;
        v = v * 16 + unsigned(digit);
    }
    value = static_cast<uint16_t>(v);
    return true;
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
        std::vector<uint32_t>& d = signal_.durations_us;
        if (level != last_level_) {
            d.push_back(us);
            last_level_ = level;
        } else if (d.empty()) {
            lead_in_us_ += us;
        } else {
            d.back() = d.back() > std::numeric_limits<uint32_t>::max() - us
                           ? std::numeric_limits<uint32_t>::max()
                           : d.back() + us;
            ++joined_;
        }
    }

    void finish(ReadResult& result) {
        if (lead_in_us_ > 0) {
            result.notes.push_back(std::to_string(lead_in_us_) +
                                   " us of space before the first pulse left out");
        }
        if (joined_ > 0) {
            result.notes.push_back(std::to_string(joined_) +
                                   " runs joined to the run of the same kind before them");
        }
        if (zero_runs_ > 0) {
            result.notes.push_back(std::to_string(zero_runs_) + " runs of 0 us left out");
        }
        result.signal.durations_us = std::move(signal_.durations_us);
    }

private:
    IrSignal signal_;
    int last_level_ = 0;  // of the last run; before the first, dark
    uint64_t lead_in_us_ = 0;
    uint32_t joined_ = 0;
    uint32_t zero_runs_ = 0;
};

bool fail(ReadResult& result, size_t line, const std::string& error) {
    result.ok = false;
    result.line = line;
    result.error = error;
    return false;
}

bool set_carrier(ReadResult& result, size_t line, std::string_view value) {
    uint32_t hz = 0;
    // quivox keeps the carrier as a signed 32-bit number of hertz.
    if (!parse_count(value, hz) || hz == 0 || hz > uint32_t(INT32_MAX)) {
        return fail(
            result, line,
            "carrier needs a frequency in hertz from 1 to 2147483647, not '" + shown(value) + "'");
    }
    result.signal.carrier_hz = hz;
    result.has_carrier = true;
    return true;
}

__attribute__((noinline, cold)) bool duration_error(ReadResult& result, size_t line,
                                                    const char* word, std::string_view value) {
    return fail(result, line,
                std::string(word) + " needs whole microseconds from 0 to 4294967295, not '" +
                    shown(value) + "'");
}

inline bool duration_of(ReadResult& result, size_t line, const char* word, std::string_view value,
                        uint32_t& us) {
    if (parse_count(value, us)) return true;
    return duration_error(result, line, word, value);
}

bool read_mode2(std::string_view content, ReadResult& result) {
    RunBuilder runs;
    LineReader lines(content, true);
    std::string_view word, value;
    while (lines.next()) {
        lines.word(word);
        const bool pulse = is_word(word, "pulse");
        const bool space = !pulse && is_word(word, "space");
        const bool timeout = !pulse && !space && is_word(word, "timeout");
        const bool carrier = !pulse && !space && !timeout && is_word(word, "carrier");
        uint32_t us = 0;
        bool number = false;
        const bool has_value = lines.number_word(value, 0, us, number);
        if (!(pulse || space || timeout || carrier) || !has_value || lines.more()) {
            return fail(result, lines.number(),
                        "expected 'pulse N', 'space N', 'timeout N' or 'carrier N', not '" +
                            shown(word) + (has_value ? " ..." : "") + "'");
        }
        if (carrier) {
            if (!set_carrier(result, lines.number(), value)) return false;
            continue;
        }
        const char* name = pulse ? "pulse" : space ? "space" : "timeout";
        if (!number) return duration_error(result, lines.number(), name, value);
        // A timeout is the dark that ends a signal, a space like any other.
        runs.add(pulse ? 1 : 0, us);
    }
    runs.finish(result);
    return true;
}

bool read_ir_ctl(std::string_view content, ReadResult& result) {
    RunBuilder runs;
    LineReader lines(content, true);
    std::string_view word, value;
    while (lines.next()) {
        uint32_t us = 0;
        bool number = false;
        while (lines.number_word(word, 1, us, number)) {
            if (word[0] == '+' || word[0] == '-') {
                const bool pulse = word[0] == '+';
                if (!number) {
                    return duration_error(result, lines.number(), pulse ? "a pulse" : "a space",
                                          word.substr(1));
                }
                runs.add(pulse ? 1 : 0, us);
                continue;
            }
            if (is_word(word, "scancode")) {
                return fail(result, lines.number(),
                            "scancodes are not read; quivox-ir make builds a protocol's frame");
            }
            const bool pulse = is_word(word, "pulse");
            const bool space = !pulse && is_word(word, "space");
            const bool carrier = !pulse && !space && is_word(word, "carrier");
            if (!pulse && !space && !carrier) {
                return fail(result, lines.number(),
                            "expected '+N', '-N', 'pulse N', 'space N' or 'carrier N', not '" +
                                shown(word) + "'");
            }
            if (!lines.word(value)) {
                return fail(result, lines.number(),
                            "'" + shown(word) + "' needs a number after it");
            }
            if (carrier) {
                if (!set_carrier(result, lines.number(), value)) return false;
                continue;
            }
            if (!duration_of(result, lines.number(), pulse ? "pulse" : "space", value, us)) {
                return false;
            }
            runs.add(pulse ? 1 : 0, us);
        }
    }
    runs.finish(result);
    return true;
}

bool read_lircd(std::string_view content, const std::string& code_name, ReadResult& result) {
    enum class Where { outside, remote, raw_codes, done } where = Where::outside;
    struct Code {
        std::string name;
        size_t line;
        std::vector<uint32_t> durations;
    };
    std::vector<Code> codes;
    size_t last_line = 0;
    LineReader lines(content, true);
    std::string_view first, second, word;
    while (where != Where::done && lines.next()) {
        const size_t number = lines.number();
        last_line = number;
        uint32_t us = 0;
        bool is_number = false;
        lines.number_word(first, 0, us, is_number);
        if (where == Where::raw_codes && !is_word(first, "end") && !is_word(first, "name")) {
            // A line of durations, the bulk of the file.
            if (is_number && codes.empty()) {
                return fail(result, number, "a duration before the first code's name");
            }
            word = first;
            std::vector<uint32_t>* durations = codes.empty() ? nullptr : &codes.back().durations;
            do {
                if (!is_number) {
                    return fail(
                        result, number,
                        "expected a duration in microseconds or 'name', not '" + shown(word) + "'");
                }
                durations->push_back(us);
            } while (lines.number_word(word, 0, us, is_number));
            continue;
        }
        const bool has_second = lines.word(second);
        if (!has_second) second = std::string_view();
        if (where == Where::outside) {
            if (!is_word(first, "begin") || !is_word(second, "remote")) {
                return fail(result, number, "expected 'begin remote', not '" + shown(first) + "'");
            }
            where = Where::remote;
        } else if (where == Where::remote) {
            if (is_word(first, "flags")) {
                std::string flags(second);
                while (lines.word(word)) flags += word;
                bool raw = false;
                for (size_t start = 0; start <= flags.size();) {
                    size_t bar = flags.find('|', start);
                    if (bar == std::string::npos) bar = flags.size();
                    if (flags.compare(start, bar - start, "RAW_CODES") == 0) raw = true;
                    start = bar + 1;
                }
                if (!raw) {
                    return fail(result, number,
                                "flags " + shown(flags) + ": only remotes of RAW_CODES are read");
                }
            } else if (is_word(first, "frequency")) {
                if (!has_second || lines.more()) {
                    return fail(result, number, "frequency needs one number of hertz");
                }
                if (!set_carrier(result, number, second)) return false;
            } else if (is_word(first, "begin") && is_word(second, "raw_codes")) {
                where = Where::raw_codes;
            } else if (is_word(first, "begin")) {
                return fail(result, number, "begin " + shown(second) + ": only raw codes are read");
            } else if (is_word(first, "end") && is_word(second, "remote")) {
                where = Where::done;
            }
            // Other header lines (bits, eps, aeps, gap, ...) say nothing the
            // raw durations do not.
        } else if (is_word(first, "end")) {
            if (is_word(second, "raw_codes")) {
                where = Where::remote;
            } else {
                return fail(
                    result, number,
                    "expected a duration in microseconds or 'name', not '" + shown(first) + "'");
            }
        } else {
            if (!has_second || lines.more()) {
                return fail(result, number, "a code's name is one word");
            }
            codes.push_back({std::string(second), number, {}});
        }
    }
    if (where != Where::done) {
        return fail(result, last_line,
                    where == Where::outside     ? std::string("no 'begin remote'")
                    : where == Where::raw_codes ? std::string("no 'end raw_codes'")
                                                : std::string("no 'end remote'"));
    }
    if (codes.empty()) return fail(result, last_line, "the remote has no raw code");
    const Code* chosen = &codes.front();
    if (!code_name.empty()) {
        chosen = nullptr;
        for (const Code& code : codes) {
            if (code.name == code_name) {
                chosen = &code;
                break;
            }
        }
        if (chosen == nullptr) return fail(result, last_line, "no code named " + code_name);
    } else if (codes.size() > 1) {
        result.notes.push_back(std::to_string(codes.size()) + " codes; the first, " +
                               shown(chosen->name) + ", read");
    }
    if (chosen->durations.empty()) {
        return fail(result, chosen->line, "code " + shown(chosen->name) + " has no durations");
    }
    std::vector<uint32_t>& durations = codes[size_t(chosen - codes.data())].durations;
    if (std::find(durations.begin(), durations.end(), 0u) == durations.end()) {
        // Mark first and alternating, none of 0: the runs as they are.
        result.signal.durations_us = std::move(durations);
        return true;
    }
    RunBuilder runs;
    for (size_t i = 0; i < durations.size(); ++i) runs.add(i % 2 == 0 ? 1 : 0, durations[i]);
    runs.finish(result);
    return true;
}

uint32_t periods_to_us(uint32_t periods, uint16_t word) {
    return static_cast<uint32_t>(
        std::llround(static_cast<long double>(periods) * word * PRONTO_CLOCK_US));
}

bool read_pronto(std::string_view content, ReadResult& result) {
    struct Word {
        uint16_t value;
        std::string_view text;
        size_t line;
    };
    std::vector<Word> words;
    size_t last_line = 0;
    LineReader lines(content, false);
    std::string_view text;
    while (lines.next()) {
        last_line = lines.number();
        while (lines.word(text)) {
            uint16_t value = 0;
            if (!hex_word(text, value)) {
                return fail(result, last_line,
                            "'" + shown(text) + "' is not a word of four hexadecimal digits");
            }
            words.push_back({value, text, last_line});
        }
    }
    if (words.size() < 4) {
        return fail(result, last_line,
                    "a Pronto code needs at least 4 words (type, frequency, two counts), not " +
                        std::to_string(words.size()));
    }
    if (words[0].value != 0) {
        return fail(
            result, words[0].line,
            "type " + std::string(words[0].text) + ": only learned codes, type 0000, are read");
    }
    const uint16_t frequency = words[1].value;
    if (frequency == 0) return fail(result, words[1].line, "frequency word 0000");
    const size_t once = words[2].value;
    const size_t repeat = words[3].value;
    const size_t announced = 4 + 2 * (once + repeat);
    if (words.size() != announced) {
        return fail(result, words.back().line,
                    std::to_string(once) + " + " + std::to_string(repeat) +
                        " burst pairs announce " + std::to_string(announced) +
                        " words, the code has " + std::to_string(words.size()));
    }
    if (once + repeat == 0) return fail(result, words[3].line, "no burst pairs");
    if (repeat > 0) {
        result.notes.push_back(once > 0 ? "the repeat sequence taken once, after the once-sequence"
                                        : "the repeat sequence taken once");
    }
    result.signal.carrier_hz = pronto_carrier_hz(frequency);
    result.has_carrier = true;
    RunBuilder runs;
    // The space that closes the code is the gap after it, not part of the
    // signal.
    for (size_t i = 4; i + 1 < words.size(); ++i) {
        runs.add(i % 2 == 0 ? 1 : 0, periods_to_us(words[i].value, frequency));
    }
    runs.finish(result);
    return true;
}

// The durations of `signal` in whole carrier periods of `word`, mark and
// space in pairs, closed by a space when the signal ends on a mark.
bool pronto_pairs(const IrSignal& signal, uint16_t word, std::vector<uint16_t>& periods,
                  std::string& why) {
    const long double period_us = word * PRONTO_CLOCK_US;
    for (uint32_t us : signal.durations_us) {
        const long long n = std::llround(us / period_us);
        if (n > 0xFFFF) {
            why = "a duration of " + std::to_string(us) + " us is more than 0xFFFF carrier periods";
            return false;
        }
        periods.push_back(static_cast<uint16_t>(n));
    }
    if (periods.size() % 2 == 1) {
        const long long n = std::llround(PRONTO_CLOSING_SPACE_US / period_us);
        periods.push_back(static_cast<uint16_t>(std::min<long long>(n, 0xFFFF)));
    }
    if (periods.size() / 2 > 0xFFFF) {
        why = "more than 0xFFFF burst pairs";
        return false;
    }
    return true;
}

void write_text(const IrSignal& signal, const WriteOptions& options, std::FILE* out) {
    TextWriter text(out);
    write_text_sample_header(text, options.recorded);
    text.print("CARRIER %ld\n", static_cast<long>(static_cast<int32_t>(signal.carrier_hz)));
    for (size_t i = 0; i < signal.durations_us.size(); ++i) {
        write_duration_line(text, i % 2 == 0 ? 1 : 0, signal.durations_us[i]);
    }
}

void write_numbers(std::FILE* out, const std::vector<uint32_t>& d, size_t per_line,
                   const char* indent, const char* format_mark, const char* format_space) {
    for (size_t i = 0; i < d.size(); ++i) {
        if (i % per_line == 0) std::fputs(indent, out);
        std::fprintf(out, i % 2 == 0 ? format_mark : format_space,
                     static_cast<unsigned long>(d[i]));
        std::fputs(i % per_line == per_line - 1 || i + 1 == d.size() ? "\n" : " ", out);
    }
}

// The runs up to the last mark: without the space that closes the signal.
std::vector<uint32_t> through_last_mark(const std::vector<uint32_t>& d) {
    const bool closing_space = !d.empty() && d.size() % 2 == 0;
    return std::vector<uint32_t>(d.begin(), d.end() - (closing_space ? 1 : 0));
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char HEX[] = "0123456789ABCDEF";
            out += "\\x";
            out += HEX[u >> 4];
            out += HEX[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

const char* format_name(SignalFormat format) {
    switch (format) {
        case SignalFormat::text: return "text";
        case SignalFormat::pronto: return "pronto";
        case SignalFormat::mode2: return "mode2";
        case SignalFormat::lircd: return "lircd";
        case SignalFormat::ir_ctl: return "ir-ctl";
    }
    return "?";
}

bool parse_format_name(const std::string& name, SignalFormat& format) {
    for (SignalFormat f : {SignalFormat::text, SignalFormat::pronto, SignalFormat::mode2,
                           SignalFormat::lircd, SignalFormat::ir_ctl}) {
        if (name == format_name(f)) {
            format = f;
            return true;
        }
    }
    return false;
}

uint16_t pronto_frequency_word(uint32_t carrier_hz) {
    if (carrier_hz == 0) return 0;
    const long long word = std::llround(1000000.0L / (carrier_hz * PRONTO_CLOCK_US));
    return word >= 1 && word <= 0xFFFF ? static_cast<uint16_t>(word) : 0;
}

uint32_t pronto_carrier_hz(uint16_t word) {
    if (word == 0) return 0;
    return static_cast<uint32_t>(std::llround(1000000.0L / (word * PRONTO_CLOCK_US)));
}

ReadResult read_signal(std::string_view content, SignalFormat format,
                       const std::string& code_name) {
    ReadResult result;
    bool ok = false;
    switch (format) {
        case SignalFormat::mode2: ok = read_mode2(content, result); break;
        case SignalFormat::ir_ctl: ok = read_ir_ctl(content, result); break;
        case SignalFormat::lircd: ok = read_lircd(content, code_name, result); break;
        case SignalFormat::pronto: ok = read_pronto(content, result); break;
        case SignalFormat::text: fail(result, 0, "text sample files have their own reader"); break;
    }
    if (!ok) return result;
    result.signal.carrier_hz = result.has_carrier ? result.signal.carrier_hz : 0;
    if (result.signal.durations_us.empty()) {
        fail(result, 0, "no pulse in the signal");
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

// The start of the line that holds index `at` of `text`.
size_t line_start(std::string_view text, size_t at) {
    while (at > 0 && text[at - 1] != '\n') --at;
    return at;
}

// Whether the word at index `at` is the first of its line, or follows a
// blank outside a comment.
bool word_starts_at(std::string_view text, size_t at, bool first_only) {
    const size_t start = line_start(text, at);
    for (size_t i = start; i < at; ++i) {
        if (text[i] == '#') return false;
        if (first_only && !(BYTE_CLASSES.of[static_cast<unsigned char>(text[i])] & BLANK)) {
            return false;
        }
    }
    return at == start || (BYTE_CLASSES.of[static_cast<unsigned char>(text[at - 1])] & BLANK);
}

// A line that opens with "begin remote", in any case.
bool has_begin_remote(std::string_view text) {
    auto opens_remote = [&](size_t at) {
        if (!word_starts_at(text, at, true)) return false;
        LineReader line(text.substr(at), true);
        std::string_view first, second;
        return line.next() && line.word(first) && is_word(first, "begin") && line.word(second) &&
               is_word(second, "remote");
    };
    return any_byte_where(text, 'b', opens_remote) || any_byte_where(text, 'B', opens_remote);
}

// A word +N or -N, N starting with a digit, outside comments.
bool has_signed_number(std::string_view text) {
    auto signed_number = [&](size_t at) {
        return at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9' &&
               word_starts_at(text, at, false);
    };
    return any_byte_where(text, '+', signed_number) || any_byte_where(text, '-', signed_number);
}

}  // namespace

bool recognise_exchange_format(std::string_view content, SignalFormat& format) {
    // Pronto Hex opens with four words of four hexadecimal digits (type,
    // frequency, the two counts); a damaged word further on is left for the
    // reader to name. Only the first words are read here; what the rest of
    // the file holds is searched for, not read word by word.
    LineReader lines(content, true);
    std::string_view first, word;
    size_t leading_hex = 0;
    bool any = false;
    while (leading_hex < 4 && lines.next()) {
        bool hex = true;
        while (hex && leading_hex < 4 && lines.word(word)) {
            if (!any) first = word;
            any = true;
            uint16_t value;
            hex = hex_word(word, value);
            leading_hex += hex;
        }
        if (!hex) break;
    }
    if (!any) return false;
    if (has_begin_remote(content)) {
        format = SignalFormat::lircd;
        return true;
    }
    if (leading_hex >= 4) {
        format = SignalFormat::pronto;
        return true;
    }
    if (has_signed_number(content)) {
        format = SignalFormat::ir_ctl;
        return true;
    }
    if (is_word(first, "pulse") || is_word(first, "space") || is_word(first, "timeout") ||
        is_word(first, "carrier")) {
        format = SignalFormat::mode2;
        return true;
    }
    return false;
}

bool write_signal(const IrSignal& signal, SignalFormat format, const WriteOptions& options,
                  std::FILE* out, std::string& why) {
    const std::vector<uint32_t>& d = signal.durations_us;
    switch (format) {
        case SignalFormat::text: write_text(signal, options, out); return true;
        case SignalFormat::pronto: {
            const uint16_t word = pronto_frequency_word(signal.carrier_hz);
            if (word == 0) {
                why = "a carrier of " + std::to_string(signal.carrier_hz) +
                      " Hz has no Pronto frequency word (64 Hz to 8 MHz)";
                return false;
            }
            std::vector<uint16_t> periods;
            if (!pronto_pairs(signal, word, periods, why)) return false;
            std::fprintf(out, "0000 %04X %04X 0000", unsigned(word), unsigned(periods.size() / 2));
            for (uint16_t n : periods) std::fprintf(out, " %04X", unsigned(n));
            std::fputs("\n", out);
            return true;
        }
        case SignalFormat::mode2:
            std::fprintf(out, "carrier %lu\n", static_cast<unsigned long>(signal.carrier_hz));
            write_numbers(out, d, 1, "", "pulse %lu", "space %lu");
            return true;
        case SignalFormat::ir_ctl: {
            // What every ir-ctl reads: one keyword and value a line. It
            // ignores a trailing space with a warning; the gap is its own.
            std::fprintf(out, "carrier %lu\n", static_cast<unsigned long>(signal.carrier_hz));
            write_numbers(out, through_last_mark(d), 1, "", "pulse %lu", "space %lu");
            return true;
        }
        case SignalFormat::lircd:
            write_lircd_remote({{options.code_name, signal}}, out);
            return true;
    }
    why = "unknown format";
    return false;
}

uint32_t lircd_gap_us(const std::vector<NamedSignal>& codes) {
    bool found = false;
    uint32_t gap = LIRCD_DEFAULT_GAP_US;
    for (const NamedSignal& code : codes) {
        const std::vector<uint32_t>& d = code.signal.durations_us;
        if (d.empty() || d.size() % 2 == 1) continue;
        gap = found ? std::min(gap, d.back()) : d.back();
        found = true;
    }
    return gap;
}

void write_lircd_remote(const std::vector<NamedSignal>& codes, std::FILE* out) {
    const uint32_t carrier = codes.empty() ? 0 : codes.front().signal.carrier_hz;
    std::fprintf(out,
                 "# Raw codes written by quivox-ir\n"
                 "begin remote\n"
                 "\n"
                 "  name  QUIVOX\n"
                 "  flags RAW_CODES\n"
                 "  eps            30\n"
                 "  aeps          100\n"
                 "  frequency   %lu\n"
                 "  gap      %lu\n"
                 "\n"
                 "  begin raw_codes\n",
                 static_cast<unsigned long>(carrier),
                 static_cast<unsigned long>(lircd_gap_us(codes)));
    for (const NamedSignal& code : codes) {
        std::fprintf(out, "\n    name %s\n", code.name.c_str());
        write_numbers(out, through_last_mark(code.signal.durations_us), 6, "     ", " %7lu",
                      " %7lu");
    }
    std::fputs("\n  end raw_codes\n\nend remote\n", out);
}
