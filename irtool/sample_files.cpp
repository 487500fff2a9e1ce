#include "irtool/sample_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "irtool/formats.h"
#include "irtool/precise_decoder.h"
#include "sampling/calibration.h"
#include "sampling/sample_buffer.h"
#include "textsamples/decoder.h"
#include "textsamples/duration_line.h"
#include "textsamples/pulse_table.h"
#include "textsamples/text_file.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A line as a text sample file has them: "CARRIER ..." or "d:N uSec".
bool sample_line(const char* line, size_t size) {
    if (size >= 7 && std::memcmp(line, "CARRIER", 7) == 0) return true;
    if (size < 3 || !is_digit(line[0]) || line[1] != ':') return false;
    size_t i = 2;
    while (i < size && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i < size && is_digit(line[i]);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The exchange formats by their kind of file.
bool exchange_format(FileKind kind, SignalFormat& format) {
    switch (kind) {
        case FileKind::pronto: format = SignalFormat::pronto; return true;
        case FileKind::mode2: format = SignalFormat::mode2; return true;
        case FileKind::lircd: format = SignalFormat::lircd; return true;
        case FileKind::ir_ctl: format = SignalFormat::ir_ctl; return true;
        default: return false;
    }
}

FileKind kind_of(SignalFormat format) {
    switch (format) {
        case SignalFormat::pronto: return FileKind::pronto;
        case SignalFormat::mode2: return FileKind::mode2;
        case SignalFormat::lircd: return FileKind::lircd;
        case SignalFormat::ir_ctl: return FileKind::ir_ctl;
        case SignalFormat::text: return FileKind::text;
    }
    return FileKind::automatic;
}

bool load_exchange_content(std::string_view content, SignalFormat format,
                           const std::string& code_name, LoadedSignal& out, IrError& error) {
    ReadResult read = read_signal(content, format, code_name);
    if (!read.ok) {
        error = read.fault();
        return false;
    }
    out.kind = kind_of(format);
    out.signal = std::move(read.signal);
    out.notes = std::move(read.notes);
    if (!read.has_carrier) {
        out.signal.carrier_hz = ASSUMED_CARRIER_HZ;
        out.notes.push_back("no carrier given: " + std::to_string(ASSUMED_CARRIER_HZ) +
                            " Hz assumed");
    }
    out.has_carrier = true;
    out.carrier = static_cast<int32_t>(out.signal.carrier_hz);
    return true;
}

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

bool has_sample_line(const uint8_t* bytes, size_t end) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), end);
    auto line_at = [&](size_t at) { return text.substr(at, text.find('\n', at) - at); };
    auto starts_line = [&](size_t at) { return at == 0 || text[at - 1] == '\n'; };
    // "d:N uSec": the colon is the second byte of its line; "CARRIER" its
    // first ones.
    return any_byte_where(text, ':',
                          [&](size_t at) {
                              return at >= 1 && starts_line(at - 1) &&
                                     sample_line(line_at(at - 1).data(), line_at(at - 1).size());
                          }) ||
           any_byte_where(text, 'C', [&](size_t at) {
               return starts_line(at) && sample_line(line_at(at).data(), line_at(at).size());
           });
}

}  // namespace

const char* file_kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::binary: return "binary sample file";
        case FileKind::pronto: return "Pronto Hex code";
        case FileKind::mode2: return "mode2 file";
        case FileKind::lircd: return "lircd.conf file";
        case FileKind::ir_ctl: return "ir-ctl file";
        default: return "text sample file";
    }
}

const char* file_kind_word(FileKind kind) {
    switch (kind) {
        case FileKind::automatic: return "automatic";
        case FileKind::text: return "text";
        case FileKind::binary: return "binary";
        case FileKind::pronto: return "pronto";
        case FileKind::mode2: return "mode2";
        case FileKind::lircd: return "lircd";
        case FileKind::ir_ctl: return "ir-ctl";
    }
    return "?";
}

namespace {

FileKind recognise_shaped(const uint8_t* bytes, const TextShape& shape, bool exchange) {
    if (shape.text()) {
        if (has_sample_line(bytes, shape.end)) return FileKind::text;
        SignalFormat format;
        if (exchange &&
            recognise_exchange_format(
                std::string_view(reinterpret_cast<const char*>(bytes), shape.end), format)) {
            return kind_of(format);
        }
    }
    return shape.plain() ? FileKind::automatic : FileKind::binary;
}

}  // namespace

FileKind recognise_file(const uint8_t* bytes, size_t size) {
    return recognise_shaped(bytes, text_shape(bytes, size), true);
}

FileKind recognise_content(const uint8_t* bytes, size_t size) {
    return recognise_shaped(bytes, text_shape(bytes, size), false);
}

namespace {

// Notes each line that quivox takes as the duration before it again, the
// first MAX_REPEAT_NOTES of them one by one and the rest in one count.
constexpr uint32_t MAX_REPEAT_NOTES = 20;

class RepeatNotes : public PulseLineObserver {
public:
    explicit RepeatNotes(std::vector<std::string>& notes) : notes_(notes) {}

    void repeated(uint32_t line, const char* text, uint32_t value, bool stored) override {
        if (!stored) return;  // left out with the lines past the table
        if (++count_ > MAX_REPEAT_NOTES) return;
        std::string_view shown(text);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
            shown.remove_suffix(1);
        }
        bool blank = true;
        for (char c : shown) blank = blank && (c == ' ' || c == '\t' || c == '\r');
        std::string what = "line " + std::to_string(line) +
                           (blank ? std::string(" is empty")
                                  : " has no number ('" + escape_controls(shown.substr(0, 40)) +
                                        (shown.size() > 40 ? "...')" : "')"));
        what += value == 0 ? ": quivox takes it as 0 us, as no line before it has a number"
                           : ": quivox takes it as the duration before it again, " +
                                 std::to_string(value) + " us";
        notes_.push_back(what);
    }

    void finish() {
        if (count_ > MAX_REPEAT_NOTES) {
            notes_.push_back(std::to_string(count_ - MAX_REPEAT_NOTES) +
                             " more lines without a number taken as the duration before them");
        }
    }

private:
    std::vector<std::string>& notes_;
    uint32_t count_ = 0;
};

}  // namespace

void read_text_signal(std::FILE* file, LoadedSignal& out) {
    PulseTable table;
    RepeatNotes repeats(out.notes);
    read_pulse_table(file, table, &repeats);
    repeats.finish();
    out.kind = FileKind::text;
    out.has_carrier = table.has_carrier;
    out.carrier = table.carrier;
    out.signal.carrier_hz = table.has_carrier && table.carrier > 0 ? uint32_t(table.carrier) : 0;
    // Playback ends the table at its first 0 entry; so does the analysis.
    out.signal.durations_us = played_durations(table);
    const uint32_t played = static_cast<uint32_t>(out.signal.durations_us.size());
    if (played < table.count) {
        out.notes.push_back("duration " + std::to_string(played + 1) +
                            " is 0: playback ends there, " +
                            std::to_string(table.count - played - 1) + " after it left out");
    }
    if (table.dropped > 0) {
        out.notes.push_back(std::to_string(table.dropped) + " duration lines past the first " +
                            std::to_string(MAX_PULSE_DURATIONS) + " left out");
    }
}

namespace {

bool decode_as_recorded(const uint8_t* samples, uint16_t length, int32_t speed, LoadedSignal& out,
                        std::string& why) {
    out.kind = FileKind::binary;
    out.decoder = CaptureDecoder::quivox;
    out.speed = speed;
    out.rate = samples_per_usec(static_cast<uint32_t>(speed));
    out.samples.assign(samples, samples + length);
    const uint16_t preamble = find_preamble(samples, length);
    out.preamble = preamble;
    // find_preamble gives 0 or 65535 when the burst is too short to measure.
    if (preamble < 1 || preamble > length) {
        why = "no first burst to estimate the carrier from";
        return false;
    }
    const int32_t carrier = estimate_carrier(speed, samples, preamble);
    if (carrier < 1) {
        why = "no carrier in the first burst";
        return false;
    }
    out.has_carrier = true;
    out.carrier = carrier;
    out.signal.carrier_hz = static_cast<uint32_t>(carrier);

    // The runs as the text lines of a recording carry them, with their state
    // digit: what `info` reports matches the file quivox would write.
    std::vector<uint32_t>& runs = out.signal.durations_us;
    int last_level = -1;
    decode_runs(static_cast<uint32_t>(carrier), out.rate, samples, length,
                [&](const DecodedRun& run) {
                    if (!run.written || run.usec <= 0) return;
                    const uint32_t us = static_cast<uint32_t>(run.usec);
                    if (runs.empty() && run.level == 0) {
                        // Dark before the first light is no run of the signal.
                        out.lead_in_us += us;
                        return;
                    }
                    if (run.level == last_level) {
                        // A run of 1 microsecond or less went unwritten between
                        // two runs of the same kind: they are one run.
                        runs.back() = runs.back() > std::numeric_limits<uint32_t>::max() - us
                                          ? std::numeric_limits<uint32_t>::max()
                                          : runs.back() + us;
                    } else {
                        runs.push_back(us);
                    }
                    last_level = run.level;
                });
    return true;
}

}  // namespace

bool decode_capture(const uint8_t* samples, uint16_t length, int32_t speed, LoadedSignal& out,
                    std::string& why, CaptureDecoder decoder) {
    if (decoder == CaptureDecoder::quivox) {
        return decode_as_recorded(samples, length, speed, out, why);
    }
    PreciseCapture precise;
    std::string not_precise;
    if (!decode_capture_precisely(samples, length, samples_per_usec(static_cast<uint32_t>(speed)),
                                  precise, not_precise)) {
        if (!decode_as_recorded(samples, length, speed, out, why)) return false;
        out.notes.push_back(not_precise + ": decoded as quivox's text recording does");
        return true;
    }
    out.kind = FileKind::binary;
    out.decoder = CaptureDecoder::precise;
    out.speed = speed;
    out.rate = samples_per_usec(static_cast<uint32_t>(speed));
    out.samples.assign(samples, samples + length);
    out.preamble = find_preamble(samples, length);
    out.has_carrier = true;
    const double carrier = std::round(precise.carrier_hz);
    out.carrier = carrier >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(carrier);
    out.signal.carrier_hz = static_cast<uint32_t>(out.carrier);
    out.duty_cycle = precise.duty_cycle;
    out.measured_marks = precise.measured_marks;
    out.lead_in_us = precise.lead_in_us;
    out.signal.durations_us = std::move(precise.durations_us);
    if (precise.short_marks > 0) {
        out.notes.push_back(std::to_string(precise.short_marks) +
                            (precise.short_marks == 1 ? " mark" : " marks") +
                            " shorter than two carrier periods: from first to last light, as "
                            "quivox's text recording measures them");
    }
    return true;
}

bool read_input(std::FILE* file, FileKind kind, std::string& content, IrError& error) {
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
            if (kind == FileKind::binary) break;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(content.data());
            if (kind == FileKind::automatic && !text_shape(bytes, content.size()).text()) break;
        }
    }
    if (std::ferror(file)) {
        error = IrError{0, std::strerror(errno)};
        return false;
    }
    return true;
}

bool load_sample_content(const std::string& content, FileKind kind, int32_t speed,
                         LoadedSignal& out, IrError& error, const std::string& code_name,
                         CaptureDecoder decoder) {
    out = LoadedSignal{};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(content.data());
    if (kind == FileKind::automatic) {
        if (content.empty()) {
            error = IrError{0, "empty file"};
            return false;
        }
        kind = recognise_file(bytes, content.size());
        if (kind == FileKind::automatic) {
            error = IrError{0, "not a sample file, Pronto Hex code, mode2, lircd.conf or ir-ctl file"};
            return false;
        }
    }
    SignalFormat format;
    if (exchange_format(kind, format)) {
        return load_exchange_content(content, format, code_name, out, error);
    }
    if (kind == FileKind::text) {
        // An empty buffer is no stream for fmemopen: one byte 0x1A reads as
        // the same empty file.
        static char end_mark[] = "\x1A";
        FileHandle file(content.empty()
                            ? fmemopen(end_mark, 1, "rb")
                            : fmemopen(const_cast<char*>(content.data()), content.size(), "rb"));
        if (!file) {
            error = IrError{0, std::strerror(errno)};
            return false;
        }
        read_text_signal(file.get(), out);
        return true;
    }
    // A binary sample file is a capture: at most MAX_PLAY_BYTES of it count,
    // as when it is played.
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(content.size(), MAX_PLAY_BYTES));
    // A capture has no lines: its error is what is wrong alone.
    error = IrError{};
    return decode_capture(bytes, length, speed, out, error.what, decoder);
}

bool load_sample_stream(std::FILE* file, FileKind kind, int32_t speed, LoadedSignal& out,
                        IrError& error, const std::string& code_name, CaptureDecoder decoder) {
    out = LoadedSignal{};
    std::string content;
    if (!read_input(file, kind, content, error)) return false;
    return load_sample_content(content, kind, speed, out, error, code_name, decoder);
}

bool load_sample_file(const std::string& path, FileKind kind, int32_t speed, LoadedSignal& out,
                      IrError& error, const std::string& code_name, CaptureDecoder decoder) {
    out = LoadedSignal{};
    errno = 0;
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = IrError{0, std::strerror(errno)};
        return false;
    }
    return load_sample_stream(file.get(), kind, speed, out, error, code_name, decoder);
}

bool load_sample_content(const std::string& content, FileKind kind, int32_t speed,
                         LoadedSignal& out, std::string& why, const std::string& code_name,
                         CaptureDecoder decoder) {
    IrError error;
    const bool loaded = load_sample_content(content, kind, speed, out, error, code_name, decoder);
    if (!loaded) why = error.text();
    return loaded;
}

bool load_sample_file(const std::string& path, FileKind kind, int32_t speed, LoadedSignal& out,
                      std::string& why, const std::string& code_name, CaptureDecoder decoder) {
    IrError error;
    const bool loaded = load_sample_file(path, kind, speed, out, error, code_name, decoder);
    if (!loaded) why = error.text();
    return loaded;
}

std::string text_sample_lines(const IrSignal& signal) {
    std::string text = "CARRIER " + std::to_string(signal.carrier_hz) + "\r\n";
    for (size_t i = 0; i < signal.durations_us.size(); ++i) {
        char line[DURATION_LINE_CHARS];
        text.append(line, format_duration_line(i % 2 == 0 ? 1 : 0, signal.durations_us[i], line));
    }
    return text;
}
