#include "irtool/commands/paragraphs.h"

namespace {

// Every line of the usage is at most this wide.
constexpr size_t USAGE_WIDTH = 79;

// `words` filled into lines of at most USAGE_WIDTH characters: the first
// begins with `line` (words after it behind a blank unless `line` is a
// label yet without words), the others with `indent` blanks.
std::string fill(std::string line, bool label, size_t indent, const std::string& words) {
    std::string text;
    text.reserve(words.size() + words.size() / 8 + line.size() + 2);
    bool empty = label;
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        const size_t length = end - start;
        if (!empty && line.size() + 1 + length > USAGE_WIDTH) {
            text += line;
            text += '\n';
            line.assign(indent, ' ');
            empty = true;
        }
        if (!empty) line += ' ';
        line.append(words, start, length);
        empty = false;
        start = end + 1;
    }
    text += line;
    text += '\n';
    return text;
}

}  // namespace

std::string filled(const char* label, const std::string& words) {
    std::string line = std::string("  ") + label;
    line.resize(14, ' ');
    return fill(line, true, 14, words);
}

std::string listed(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

std::string filled_after(const std::string& opening, const std::string& words) {
    return fill(opening, false, 0, words);
}
