#include "textsamples/text_file.h"

#include <string>

namespace {

// The byte with which a DOS text file may mark its end.
constexpr int END_OF_FILE_MARK = 0x1A;

}  // namespace

int TextReader::next_char() {
    if (ended_) return EOF;
    int c = std::fgetc(file_);
    if (c == EOF || c == END_OF_FILE_MARK) {
        // A read error ends the input as its end does.
        ended_ = true;
        return EOF;
    }
    if (c == '\r') {
        const int next = std::fgetc(file_);
        if (next == '\n') return '\n';
        // A lone CR stays; whatever followed it is read next.
        if (next != EOF) std::ungetc(next, file_);
    }
    return c;
}

size_t TextReader::next_chunk(char (&chunk)[TEXT_CHUNK_CHARS + 1]) {
    size_t count = 0;
    while (count < TEXT_CHUNK_CHARS) {
        const int c = next_char();
        if (c == EOF) break;
        chunk[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    chunk[count] = '\0';
    return count;
}

void TextWriter::print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void TextWriter::vprint(const char* format, std::va_list args) {
    std::va_list measure;
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (size < 0) {
        ok_ = false;
        return;
    }
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(size));

    std::string line_ended;
    line_ended.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') line_ended += '\r';
        line_ended += c;
    }
    if (std::fwrite(line_ended.data(), 1, line_ended.size(), file_) != line_ended.size()) {
        ok_ = false;
    }
}
