#include "irtool/formats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "textsamples/record_text.h"
#include "textsamples/text_file.h"

namespace {

using Tokens = std::vector<std::string>;

// One line of a file: its number from 1 and its words. A CR before the LF is
// dropped; `#` starts a comment to the end of the line where the format has
// comments.
struct Line {
    size_t number;
    Tokens words;
};

std::vector<Line> split_lines(const std::string& content, bool comments) {
    std::vector<Line> lines;
    size_t number = 0;
    for (size_t start = 0; start < content.size();) {
        size_t stop = content.find('\n', start);
        if (stop == std::string::npos) stop = content.size();
        std::string text = content.substr(start, stop - start);
        start = stop + 1;
        ++number;
        if (comments) {
            const size_t hash = text.find('#');
            if (hash != std::string::npos) text.resize(hash);
        }
        Line line{number, {}};
        for (size_t i = 0; i < text.size();) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            size_t j = i;
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
            if (j > i) line.words.push_back(text.substr(i, j - i));
            i = j;
        }
        if (!line.words.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whole microseconds or hertz: decimal digits only, at most 4294967295.
bool parse_count(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > std::numeric_limits<uint32_t>::max()) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool is_hex_word(const std::string& text) {
    if (text.size() != 4) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

uint16_t hex_word(const std::string& text) {
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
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
        if (d.empty() && level == 0) {
            lead_in_us_ += us;
            return;
        }
        const int last = d.empty() ? -1 : (d.size() % 2 == 1 ? 1 : 0);
        if (level == last) {
            d.back() = d.back() > std::numeric_limits<uint32_t>::max() - us
                           ? std::numeric_limits<uint32_t>::max()
                           : d.back() + us;
            ++joined_;
        } else {
            d.push_back(us);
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

bool set_carrier(ReadResult& result, const Line& line, const std::string& value) {
    uint32_t hz = 0;
    // quivox keeps the carrier as a signed 32-bit number of hertz.
    if (!parse_count(value, hz) || hz == 0 || hz > uint32_t(INT32_MAX)) {
        return fail(result, line.number,
                    "carrier needs a frequency in hertz from 1 to 2147483647, not '" + value + "'");
    }
    result.signal.carrier_hz = hz;
    result.has_carrier = true;
    return true;
}

bool duration_of(ReadResult& result, const Line& line, const std::string& word,
                 const std::string& value, uint32_t& us) {
    if (parse_count(value, us)) return true;
    return fail(result, line.number,
                word + " needs whole microseconds from 0 to 4294967295, not '" + value + "'");
}

bool read_mode2(const std::string& content, ReadResult& result) {
    RunBuilder runs;
    for (const Line& line : split_lines(content, true)) {
        const std::string word = lower(line.words[0]);
        const bool known =
            word == "pulse" || word == "space" || word == "timeout" || word == "carrier";
        if (!known || line.words.size() != 2) {
            return fail(result, line.number,
                        "expected 'pulse N', 'space N', 'timeout N' or 'carrier N', not '" +
                            line.words[0] + (line.words.size() > 1 ? " ..." : "") + "'");
        }
        if (word == "carrier") {
            if (!set_carrier(result, line, line.words[1])) return false;
            continue;
        }
        uint32_t us = 0;
        if (!duration_of(result, line, word, line.words[1], us)) return false;
        // A timeout is the dark that ends a signal, a space like any other.
        runs.add(word == "pulse" ? 1 : 0, us);
    }
    runs.finish(result);
    return true;
}

bool read_ir_ctl(const std::string& content, ReadResult& result) {
    RunBuilder runs;
    for (const Line& line : split_lines(content, true)) {
        const Tokens& w = line.words;
        for (size_t i = 0; i < w.size(); ++i) {
            const std::string word = lower(w[i]);
            if (word[0] == '+' || word[0] == '-') {
                uint32_t us = 0;
                if (!duration_of(result, line, word[0] == '+' ? "a pulse" : "a space",
                                 w[i].substr(1), us)) {
                    return false;
                }
                runs.add(word[0] == '+' ? 1 : 0, us);
                continue;
            }
            if (word == "scancode") {
                return fail(result, line.number,
                            "scancodes are not read; quivox-ir make builds a protocol's frame");
            }
            if (word != "pulse" && word != "space" && word != "carrier") {
                return fail(
                    result, line.number,
                    "expected '+N', '-N', 'pulse N', 'space N' or 'carrier N', not '" + w[i] + "'");
            }
            if (i + 1 >= w.size()) {
                return fail(result, line.number, "'" + w[i] + "' needs a number after it");
            }
            const std::string& value = w[++i];
            if (word == "carrier") {
                if (!set_carrier(result, line, value)) return false;
                continue;
            }
            uint32_t us = 0;
            if (!duration_of(result, line, word, value, us)) return false;
            runs.add(word == "pulse" ? 1 : 0, us);
        }
    }
    runs.finish(result);
    return true;
}

bool read_lircd(const std::string& content, const std::string& code_name, ReadResult& result) {
    enum class Where { outside, remote, raw_codes, done } where = Where::outside;
    struct Code {
        std::string name;
        size_t line;
        std::vector<uint32_t> durations;
    };
    std::vector<Code> codes;
    size_t last_line = 0;
    for (const Line& line : split_lines(content, true)) {
        last_line = line.number;
        const Tokens& w = line.words;
        const std::string first = lower(w[0]);
        const std::string second = w.size() > 1 ? lower(w[1]) : "";
        if (where == Where::done) break;
        if (where == Where::outside) {
            if (first != "begin" || second != "remote") {
                return fail(result, line.number, "expected 'begin remote', not '" + w[0] + "'");
            }
            where = Where::remote;
        } else if (where == Where::remote) {
            if (first == "flags") {
                std::string flags;
                for (size_t i = 1; i < w.size(); ++i) flags += w[i];
                bool raw = false;
                for (size_t start = 0; start <= flags.size();) {
                    size_t bar = flags.find('|', start);
                    if (bar == std::string::npos) bar = flags.size();
                    if (flags.compare(start, bar - start, "RAW_CODES") == 0) raw = true;
                    start = bar + 1;
                }
                if (!raw) {
                    return fail(result, line.number,
                                "flags " + flags + ": only remotes of RAW_CODES are read");
                }
            } else if (first == "frequency") {
                if (w.size() != 2 || !set_carrier(result, line, w[1])) {
                    if (result.error.empty()) {
                        fail(result, line.number, "frequency needs one number of hertz");
                    }
                    return false;
                }
            } else if (first == "begin" && second == "raw_codes") {
                where = Where::raw_codes;
            } else if (first == "begin") {
                return fail(
                    result, line.number,
                    "begin " + (w.size() > 1 ? w[1] : std::string()) + ": only raw codes are read");
            } else if (first == "end" && second == "remote") {
                where = Where::done;
            }
            // Other header lines (bits, eps, aeps, gap, ...) say nothing the
            // raw durations do not.
        } else {
            if (first == "end" && second == "raw_codes") {
                where = Where::remote;
            } else if (first == "name") {
                if (w.size() != 2) {
                    return fail(result, line.number, "a code's name is one word");
                }
                codes.push_back({w[1], line.number, {}});
            } else {
                for (const std::string& word : w) {
                    uint32_t us = 0;
                    if (!parse_count(word, us)) {
                        return fail(
                            result, line.number,
                            "expected a duration in microseconds or 'name', not '" + word + "'");
                    }
                    if (codes.empty()) {
                        return fail(result, line.number, "a duration before the first code's name");
                    }
                    codes.back().durations.push_back(us);
                }
            }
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
        result.notes.push_back(std::to_string(codes.size()) + " codes; the first, " + chosen->name +
                               ", read");
    }
    if (chosen->durations.empty()) {
        return fail(result, chosen->line, "code " + chosen->name + " has no durations");
    }
    RunBuilder runs;
    for (size_t i = 0; i < chosen->durations.size(); ++i) {
        runs.add(i % 2 == 0 ? 1 : 0, chosen->durations[i]);
    }
    runs.finish(result);
    return true;
}

uint32_t periods_to_us(uint32_t periods, uint16_t word) {
    return static_cast<uint32_t>(
        std::llround(static_cast<long double>(periods) * word * PRONTO_CLOCK_US));
}

bool read_pronto(const std::string& content, ReadResult& result) {
    std::vector<std::pair<std::string, size_t>> words;  // each with its line
    size_t last_line = 0;
    for (const Line& line : split_lines(content, false)) {
        last_line = line.number;
        for (const std::string& word : line.words) {
            if (!is_hex_word(word)) {
                return fail(result, line.number,
                            "'" + word + "' is not a word of four hexadecimal digits");
            }
            words.emplace_back(word, line.number);
        }
    }
    if (words.size() < 4) {
        return fail(result, last_line,
                    "a Pronto code needs at least 4 words (type, frequency, two counts), not " +
                        std::to_string(words.size()));
    }
    if (hex_word(words[0].first) != 0) {
        return fail(result, words[0].second,
                    "type " + words[0].first + ": only learned codes, type 0000, are read");
    }
    const uint16_t frequency = hex_word(words[1].first);
    if (frequency == 0) return fail(result, words[1].second, "frequency word 0000");
    const size_t once = hex_word(words[2].first);
    const size_t repeat = hex_word(words[3].first);
    const size_t announced = 4 + 2 * (once + repeat);
    if (words.size() != announced) {
        return fail(result, words.back().second,
                    std::to_string(once) + " + " + std::to_string(repeat) +
                        " burst pairs announce " + std::to_string(announced) +
                        " words, the code has " + std::to_string(words.size()));
    }
    if (once + repeat == 0) return fail(result, words[3].second, "no burst pairs");
    if (repeat > 0) {
        result.notes.push_back(once > 0 ? "the repeat sequence taken once, after the once-sequence"
                                        : "the repeat sequence taken once");
    }
    result.signal.carrier_hz = pronto_carrier_hz(frequency);
    result.has_carrier = true;
    RunBuilder runs;
    for (size_t i = 4; i < words.size(); ++i) {
        const bool closing_space = i + 1 == words.size();
        // The space that closes the code is the gap after it, not part of
        // the signal.
        if (closing_space) break;
        runs.add(i % 2 == 0 ? 1 : 0, periods_to_us(hex_word(words[i].first), frequency));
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
        text.print("%d:%lu uSec\n", i % 2 == 0 ? 1 : 0,
                   static_cast<unsigned long>(signal.durations_us[i]));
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

ReadResult read_signal(const std::string& content, SignalFormat format,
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

bool recognise_exchange_format(const std::string& content, SignalFormat& format) {
    const std::vector<Line> lines = split_lines(content, true);
    if (lines.empty()) return false;
    for (const Line& line : lines) {
        if (line.words.size() >= 2 && lower(line.words[0]) == "begin" &&
            lower(line.words[1]) == "remote") {
            format = SignalFormat::lircd;
            return true;
        }
    }
    // Pronto Hex opens with four words of four hexadecimal digits (type,
    // frequency, the two counts); a damaged word further on is left for the
    // reader to name.
    size_t words = 0;
    size_t leading_hex = 0;
    bool signed_numbers = false;
    for (const Line& line : lines) {
        for (const std::string& word : line.words) {
            if (words++ == leading_hex && is_hex_word(word)) ++leading_hex;
            if (word.size() >= 2 && (word[0] == '+' || word[0] == '-') &&
                std::isdigit(static_cast<unsigned char>(word[1]))) {
                signed_numbers = true;
            }
        }
    }
    if (leading_hex >= 4) {
        format = SignalFormat::pronto;
        return true;
    }
    if (signed_numbers) {
        format = SignalFormat::ir_ctl;
        return true;
    }
    const std::string first = lower(lines.front().words[0]);
    if (first == "pulse" || first == "space" || first == "timeout" || first == "carrier") {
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
