// Small pieces the readers of irtool/formats/ share: words, numbers and
// quoting of the text they are given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines of a text one at a time, numbered from 1, each without its LF
// and a CR before it; a last line without LF is a line too.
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
// Decimal digits only, at most 4294967295.
bool parse_decimal(std::string_view text, uint32_t& value);
// The value of one hexadecimal digit, or -1.
int hex_digit_value(char c);
// `text` with each control byte written \xNN, as messages quote what a
// damaged file holds.
std::string shown_text(std::string_view text);
