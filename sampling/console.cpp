#include "sampling/console.h"

#include <cstdio>

#include "sampling/decimal.h"

namespace {

// The first character that is not white space; EOF at the end of input.
int skip_space() {
    int c = std::getchar();
    while (c != EOF && is_decimal_space(c)) c = std::getchar();
    return c;
}

}  // namespace

void flush_console() { std::fflush(stdout); }

bool read_word(std::string& word) {
    flush_console();
    word.clear();
    int c = skip_space();
    if (c == EOF) return false;
    while (c != EOF && !is_decimal_space(c)) {
        word.push_back(static_cast<char>(c));
        c = std::getchar();
    }
    // The white space that ends the word is the next read's.
    if (c != EOF) std::ungetc(c, stdin);
    return true;
}

bool read_number(int64_t& value, bool& at_end) {
    flush_console();
    at_end = false;
    int c = skip_space();
    bool negative = false;
    if (c == '+' || c == '-') {
        // As with a formatted read, a sign is consumed even when no digit
        // follows; only the character after it goes back.
        negative = c == '-';
        c = std::getchar();
    }
    DecimalDigits digits;
    bool found = false;
    while (c >= '0' && c <= '9') {
        digits.add(c - '0');
        found = true;
        c = std::getchar();
    }
    if (c == EOF) {
        at_end = !found;
    } else {
        std::ungetc(c, stdin);
    }
    if (!found) return false;
    value = digits.saturated(negative);
    return true;
}

int read_char() {
    flush_console();
    return std::getchar();
}
