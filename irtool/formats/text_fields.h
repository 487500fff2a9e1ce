// Small pieces the readers of irtool/formats/ share: words, numbers and
// quoting of the text they are given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
