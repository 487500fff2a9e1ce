// Text files as DOS wrote and read them: every line written ends in CR LF;
// on reading, a CR directly before an LF is dropped and a byte 0x1A ends
// the input.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// The longest chunk one line read takes: 254 characters, the line end
// included; the rest of a longer line comes as a chunk of its own.
constexpr size_t TEXT_CHUNK_CHARS = 254;

// Reads a text file chunk by chunk.
class TextReader {
public:
    explicit TextReader(std::FILE* file) : file_(file) {}

    // Reads the next chunk into `chunk`, NUL-terminated, up to and including
    // the next LF but at most TEXT_CHUNK_CHARS characters. Returns the
    // number of characters, 0 at the end of the input or on a read error.
    size_t next_chunk(char (&chunk)[TEXT_CHUNK_CHARS + 1]);

private:
    int next_char();  // one character after the CR LF and 0x1A rules; EOF at the end

    std::FILE* file_;
    bool ended_ = false;
};

// Writes a text file, turning every "\n" into CR LF, and remembers whether
// any write failed.
class TextWriter {
public:
    explicit TextWriter(std::FILE* file) : file_(file) {}

    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vprint(const char* format, std::va_list args);
    // Writes the `size` characters of `text` as they are: lines the caller
    // formatted and ended in CR LF.
    void write(const char* text, size_t size);

    // True while every write so far went through whole.
    bool ok() const { return ok_; }
    std::FILE* file() const { return file_; }

private:
    std::FILE* file_;
    bool ok_ = true;
};
