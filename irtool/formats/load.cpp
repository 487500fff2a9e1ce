#include "irtool/formats/load.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "irtool/formats/capture.h"
#include "irtool/formats/exchange_text.h"
#include "irtool/formats/remote.h"
#include "irtool/formats/text_sample.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Where a text file's content ends: at its first byte 0x1A, as the reader
// takes it.
size_t text_end(const uint8_t* bytes, size_t size) {
    const void* mark = std::memchr(bytes, 0x1A, size);
    return mark == nullptr ? size : size_t(static_cast<const uint8_t*>(mark) - bytes);
}

// What the bytes of a file up to its first 0x1A are made of.
struct TextShape {
    size_t end = 0;       // the first byte 0x1A, or the size
    size_t controls = 0;  // control bytes other than tab, CR and LF
    size_t high = 0;      // bytes from 0x80 up
    // Whether they are text, perhaps damaged: a capture is mostly bytes 0
    // (dark) and carrier patterns, far more than one control byte in 16; a
    // text file has none but by damage.
    bool text() const { return controls * 16 <= end; }
    // Whether every byte is printable ASCII or a line end.
    bool plain() const { return controls == 0 && high == 0; }
};

TextShape text_shape(const uint8_t* bytes, size_t size) {
    TextShape shape;
    shape.end = text_end(bytes, size);
    // Blocks of bytes counted in 8-bit lanes, branch-free, so that the loop
    // runs many bytes a step.
    for (size_t block = 0; block < shape.end; block += 255) {
        const size_t stop = std::min(shape.end, block + 255);
        uint8_t controls = 0, high = 0;
        for (size_t i = block; i < stop; ++i) {
            const uint8_t c = bytes[i];
            controls += static_cast<uint8_t>(
                ((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r')) | (c == 0x7F));
            high += static_cast<uint8_t>(c >> 7);
        }
        shape.controls += controls;
        shape.high += high;
    }
    return shape;
}

// Whether text whose lines end in CR alone holds a line as a text sample
// file has them: the lines taken as such a file's would be, one by one.
bool has_sample_line_at_cr(const uint8_t* bytes, size_t end) {
    if (!lines_end_in_cr_alone(std::string_view(reinterpret_cast<const char*>(bytes), end))) {
        return false;
    }
    std::string lines(reinterpret_cast<const char*>(bytes), end);
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    return has_sample_line(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

// quivox's own files first, by their shape: a text sample file before any
// other text, a capture after all of them. A text sample file whose lines
// end in CR alone is one still: its reader says what quivox makes of it.
const SignalFormat* recognise_shaped(const uint8_t* bytes, const TextShape& shape, bool others) {
    if (shape.text()) {
        if (has_sample_line(bytes, shape.end) || has_sample_line_at_cr(bytes, shape.end)) {
            return &TEXT_SAMPLE_FORMAT;
        }
        if (others) {
            const SignalFormat* format = recognise_exchange_format(
                std::string_view(reinterpret_cast<const char*>(bytes), shape.end));
            if (format != nullptr) return format;
        }
    }
    return shape.plain() ? nullptr : &CAPTURE_FORMAT;
}

// "not a sample file, Pronto Hex code, mode2, lircd.conf or ir-ctl file":
// every format that is recognised by its text.
std::string unrecognised() {
    std::vector<const SignalFormat*> formats;
    for (const SignalFormat* format : format_table()) {
        if (format->recognise != nullptr) formats.push_back(format);
    }
    std::string text = "not a sample file";
    for (size_t i = 0; i < formats.size(); ++i) {
        // "mode2, lircd.conf or ir-ctl file": one "file" for them all.
        const bool last = i + 1 == formats.size();
        text += (last ? " or " : ", ") + (last ? formats[i]->title : short_title(*formats[i]));
    }
    return text;
}

// Printable ASCII, a tab or a line end: what a text sample file holds.
bool ascii_text(uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
}

// Whether the file is text in UTF-16, which no reader here takes for text:
// "little-endian" or "big-endian", nullptr when it is not. Of its first
// SNIFF_BYTES, 15 pairs of bytes in 16 hold an ASCII character and a 0 (or
// the byte-order mark), in one order throughout.
const char* utf16_order(const uint8_t* bytes, size_t size) {
    const size_t end = std::min(size, SNIFF_BYTES) & ~size_t{1};
    if (end < 8) return nullptr;
    size_t little = 0, big = 0;
    for (size_t i = 0; i < end; i += 2) {
        const bool mark = i == 0 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                     (bytes[0] == 0xFE && bytes[1] == 0xFF));
        little += mark || (bytes[i + 1] == 0 && ascii_text(bytes[i]));
        big += mark || (bytes[i] == 0 && ascii_text(bytes[i + 1]));
    }
    const size_t pairs = end / 2;
    if (little * 16 >= pairs * 15 && little > big) return "little-endian";
    if (big * 16 >= pairs * 15 && big > little) return "big-endian";
    return nullptr;
}

}  // namespace

const SignalFormat* recognise_file(const uint8_t* bytes, size_t size) {
    return recognise_shaped(bytes, text_shape(bytes, size), true);
}

const SignalFormat* recognise_content(const uint8_t* bytes, size_t size) {
    return recognise_shaped(bytes, text_shape(bytes, size), false);
}

bool read_input(std::FILE* file, const SignalFormat* format, std::string& content, IrError& error) {
    content.clear();
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        content.reserve(std::min<size_t>(size_t(status.st_size), MAX_EXCHANGE_FILE_BYTES) + 1);
    }
    char chunk[65536];
    bool sniffed = false;
    while (true) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) break;
        if (content.size() + got > MAX_EXCHANGE_FILE_BYTES) {
            error = IrError{0, "more than " + std::to_string(MAX_EXCHANGE_FILE_BYTES) + " bytes"};
            return false;
        }
        content.append(chunk, got);
        // A capture counts up to MAX_PLAY_BYTES; its first SNIFF_BYTES tell
        // one from text, and the rest of it need not be read.
        if (!sniffed && content.size() >= SNIFF_BYTES) {
            sniffed = true;
            if (format == &CAPTURE_FORMAT) break;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(content.data());
            if (format == BY_CONTENT && !text_shape(bytes, content.size()).text()) break;
        }
    }
    if (std::ferror(file)) {
        error = IrError{0, std::strerror(errno)};
        return false;
    }
    return true;
}

namespace {

// The format of `content`: `format`, or when that is BY_CONTENT, the one
// its content is; nullptr, with `error`, when it is none.
const SignalFormat* format_of(const std::string& content, const SignalFormat* format,
                              IrError& error) {
    if (format != BY_CONTENT) return format;
    if (content.empty()) {
        error = IrError{0, "empty file"};
        return nullptr;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(content.data());
    if (const char* order = utf16_order(bytes, content.size())) {
        error = IrError{0, std::string("text in UTF-16 (") + order +
                               "), not the ASCII quivox reads: save it as plain text"};
        return nullptr;
    }
    format = recognise_file(bytes, content.size());
    if (format == nullptr) error = IrError{0, unrecognised()};
    return format;
}

}  // namespace

bool load_sample_content(const std::string& content, const SignalFormat* format,
                         const ReadRequest& request, LoadedSignal& out, IrError& error) {
    out = LoadedSignal{};
    format = format_of(content, format, error);
    if (format == nullptr) return false;
    if (!format->read(content, request, out, error)) return false;
    out.format = format;
    if (format->assumes_carrier && !out.has_carrier) assume_carrier(out);
    return true;
}

bool load_sample_stream(std::FILE* file, const SignalFormat* format, const ReadRequest& request,
                        LoadedSignal& out, IrError& error) {
    out = LoadedSignal{};
    std::string content;
    if (!read_input(file, format, content, error)) return false;
    return load_sample_content(content, format, request, out, error);
}

bool load_sample_file(const std::string& path, const SignalFormat* format,
                      const ReadRequest& request, LoadedSignal& out, IrError& error) {
    out = LoadedSignal{};
    errno = 0;
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = IrError{0, std::strerror(errno)};
        return false;
    }
    return load_sample_stream(file.get(), format, request, out, error);
}

bool load_sample_content(const std::string& content, const SignalFormat* format,
                         const ReadRequest& request, LoadedSignal& out, std::string& why) {
    IrError error;
    const bool loaded = load_sample_content(content, format, request, out, error);
    if (!loaded) why = error.text();
    return loaded;
}

bool load_sample_file(const std::string& path, const SignalFormat* format,
                      const ReadRequest& request, LoadedSignal& out, std::string& why) {
    IrError error;
    const bool loaded = load_sample_file(path, format, request, out, error);
    if (!loaded) why = error.text();
    return loaded;
}

bool load_codes(const std::string& content, const SignalFormat* format, const ReadRequest& request,
                std::vector<LoadedCode>& codes, IrError& error) {
    codes.clear();
    format = format_of(content, format, error);
    if (format == nullptr) return false;
    if (format->read_remote == nullptr) {
        LoadedCode one;
        if (!load_sample_content(content, format, request, one.loaded, error)) return false;
        one.ok = true;
        codes.push_back(std::move(one));
        return true;
    }
    RemoteRead remote;
    if (!format->read_remote(content, remote)) {
        error = remote.error;
        return false;
    }
    auto finish = [&](LoadedCode& code) {
        code.loaded.format = format;
        if (format->assumes_carrier && !code.loaded.has_carrier) assume_carrier(code.loaded);
    };
    if (!request.code.empty()) {
        LoadedCode one;
        if (!take_remote_code(remote, request.code, one.loaded, error)) return false;
        for (const RemoteCode& code : remote.codes) {
            if (code.name != request.code) continue;
            one.name = code.name;
            one.reading = code.reading;
            break;
        }
        one.ok = true;
        finish(one);
        codes.push_back(std::move(one));
        return true;
    }
    if (remote.codes.empty()) return fail(error, remote.last_line, "the remote has no code");
    for (RemoteCode& code : remote.codes) {
        LoadedCode loaded;
        loaded.name = code.name;
        loaded.reading = code.reading;
        loaded.ok = code_signal(code, loaded.loaded, loaded.error);
        if (loaded.ok) finish(loaded);
        codes.push_back(std::move(loaded));
    }
    // What the reader said of the whole file goes with its first code.
    std::vector<std::string>& first = codes.front().loaded.notes;
    first.insert(first.begin(), remote.notes.begin(), remote.notes.end());
    return true;
}
