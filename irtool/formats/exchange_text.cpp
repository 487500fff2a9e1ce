#include "irtool/formats/exchange_text.h"

#include <charconv>

#include "platform/numbers.h"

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

bool has_control_character(std::string_view text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

namespace {

// The start of the line that holds index `at` of `text`.
size_t line_start(std::string_view text, size_t at) {
    while (at > 0 && text[at - 1] != '\n') --at;
    return at;
}

}  // namespace

bool word_starts_at(std::string_view text, size_t at, bool first_only) {
    const size_t start = line_start(text, at);
    for (size_t i = start; i < at; ++i) {
        if (text[i] == '#') return false;
        if (first_only && !(byte_class(text[i]) & BLANK_BYTE)) return false;
    }
    return at == start || (byte_class(text[at - 1]) & BLANK_BYTE);
}

namespace {

// Space, tab, CR, LF, VT or FF.
bool is_blank(char c) { return (byte_class(c) & (BLANK_BYTE | LINE_END_BYTE)) != 0; }

}  // namespace

bool LineCursor::next(std::string_view& line) {
    if (at_ >= content_.size()) return false;
    size_t end = content_.find('\n', at_);
    if (end == std::string_view::npos) end = content_.size();
    line = content_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = end + 1;
    ++number_;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_blank(text[at])) ++at;
        const size_t start = at;
        while (at < text.size() && !is_blank(text[at])) ++at;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    return words;
}

std::string join_words(const std::vector<std::string>& words, const char* separator) {
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) joined += separator;
        joined += words[i];
    }
    return joined;
}

bool parse_count(std::string_view text, uint32_t& value) {
    return text.size() <= 10 && parse_whole(text, value);
}

bool hex_word(std::string_view text, uint16_t& value) {
    return text.size() == 4 && parse_whole(text, value, 16);
}

bool fail(IrError& error, size_t line, const std::string& what) {
    error = IrError{line, what};
    return false;
}

bool set_carrier(LoadedSignal& out, IrError& error, size_t line, std::string_view value) {
    uint32_t hz = 0;
    // quivox keeps the carrier as a signed 32-bit number of hertz.
    if (!parse_count(value, hz) || hz == 0 || hz > uint32_t(INT32_MAX)) {
        return fail(error, line,
                    "carrier needs a frequency in hertz from 1 to 2147483647, not '" +
                        escape_controls(value) + "'");
    }
    out.signal.carrier_hz = hz;
    out.has_carrier = true;
    return true;
}

__attribute__((noinline, cold)) bool duration_error(IrError& error, size_t line, const char* word,
                                                    std::string_view value) {
    return fail(error, line,
                std::string(word) + " needs whole microseconds from 0 to 4294967295, not '" +
                    escape_controls(value) + "'");
}

bool RunBuilder::finish(LoadedSignal& out, IrError& error) {
    if (lead_in_us_ > 0) {
        out.notes.push_back(std::to_string(lead_in_us_) +
                            " us of space before the first pulse left out");
    }
    if (joined_ > 0) {
        out.notes.push_back(std::to_string(joined_) +
                            " runs joined to the run of the same kind before them");
    }
    if (zero_runs_ > 0) {
        out.notes.push_back(std::to_string(zero_runs_) + " runs of 0 us left out");
    }
    if (durations_.empty()) return fail(error, 0, "no pulse in the signal");
    out.signal.durations_us = std::move(durations_);
    return true;
}

void write_numbers(std::FILE* out, const std::vector<uint32_t>& d, size_t count,
                   const NumberLayout& layout) {
    // Lines gathered in a block and written a block at a time: a signal of
    // many thousands of runs is one call per block, not three per number.
    constexpr size_t BLOCK = 64 * 1024;
    std::string block;
    block.reserve(BLOCK + 256);
    for (size_t i = 0; i < count; ++i) {
        if (i % layout.per_line == 0) block += layout.indent;
        block += i % 2 == 0 ? layout.mark_word : layout.space_word;
        char digits[16];
        const size_t size =
            static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, d[i]).ptr - digits);
        if (size < layout.width) block.append(layout.width - size, ' ');
        block.append(digits, size);
        block += i % layout.per_line == layout.per_line - 1 || i + 1 == count ? '\n' : ' ';
        if (block.size() >= BLOCK) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), out);
}

size_t through_last_mark(const std::vector<uint32_t>& d) {
    const bool closing_space = !d.empty() && d.size() % 2 == 0;
    return d.size() - (closing_space ? 1 : 0);
}
