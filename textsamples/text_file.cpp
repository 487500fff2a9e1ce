#include "textsamples/text_file.h"

#include <cstring>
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
    // Lines are short: one formatting pass into a local buffer, a second one
    // only for text that does not fit it.
    char local[256];
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(local, sizeof local, format, args);
    std::string longer;
    const char* text = local;
    if (size < 0) {
        ok_ = false;
    } else if (static_cast<size_t>(size) >= sizeof local) {
        longer.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(&longer[0], longer.size(), format, again);
        text = longer.c_str();
    }
    va_end(again);
    if (size <= 0) return;

    // Every "\n" goes out as CR LF.
    const char* const end = text + size;
    while (text < end && ok_) {
        const char* line_end = static_cast<const char*>(std::memchr(text, '\n', end - text));
        const char* const stop = line_end == nullptr ? end : line_end;
        const size_t count = static_cast<size_t>(stop - text);
        if (std::fwrite(text, 1, count, file_) != count) ok_ = false;
        if (line_end == nullptr) break;
        if (std::fwrite("\r\n", 1, 2, file_) != 2) ok_ = false;
        text = line_end + 1;
    }
}

void TextWriter::write(const char* text, size_t size) {
    if (!ok_) return;
    if (std::fwrite(text, 1, size, file_) != size) ok_ = false;
}
