#include "irtool/sample_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "irtool/formats.h"
#include "irtool/precise_decoder.h"
#include "sampling/calibration.h"
#include "sampling/sample_buffer.h"
#include "textsamples/decoder.h"
#include "textsamples/pulse_table.h"
#include "textsamples/text_file.h"

namespace {

bool text_byte(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F); }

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

bool load_exchange_file(std::FILE* file, std::vector<uint8_t> head, SignalFormat format,
                        const std::string& code_name, LoadedSignal& out, std::string& why) {
    std::string content(head.begin(), head.end());
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        if (content.size() + got > MAX_EXCHANGE_FILE_BYTES) {
            why = "more than " + std::to_string(MAX_EXCHANGE_FILE_BYTES) + " bytes";
            return false;
        }
        content.append(chunk, got);
    }
    if (std::ferror(file)) {
        why = std::strerror(errno);
        return false;
    }
    ReadResult read = read_signal(content, format, code_name);
    if (!read.ok) {
        why = read.line > 0 ? "line " + std::to_string(read.line) + ": " + read.error : read.error;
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

FileKind recognise_file(const uint8_t* bytes, size_t size) {
    const FileKind kind = recognise_content(bytes, size);
    if (kind == FileKind::text) return kind;
    size_t end = 0;
    while (end < size && bytes[end] != 0x1A) {
        const uint8_t c = bytes[end];
        // A capture's dark bytes are 0: no text file of these formats has one.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return FileKind::binary;
        if (c == 0x7F) return FileKind::binary;
        ++end;
    }
    SignalFormat format;
    if (recognise_exchange_format(std::string(bytes, bytes + end), format)) return kind_of(format);
    return kind == FileKind::binary ? FileKind::binary : FileKind::automatic;
}

FileKind recognise_content(const uint8_t* bytes, size_t size) {
    // Text files end at a byte 0x1A, as the reader takes them.
    size_t end = 0;
    while (end < size && bytes[end] != 0x1A) {
        if (!text_byte(bytes[end])) return FileKind::binary;
        ++end;
    }
    for (size_t start = 0; start < end;) {
        size_t stop = start;
        while (stop < end && bytes[stop] != '\n') ++stop;
        if (sample_line(reinterpret_cast<const char*>(bytes) + start, stop - start)) {
            return FileKind::text;
        }
        start = stop + 1;
    }
    return FileKind::automatic;
}

void read_text_signal(std::FILE* file, LoadedSignal& out) {
    PulseTable table;
    read_pulse_table(file, table);
    out.kind = FileKind::text;
    out.has_carrier = table.has_carrier;
    out.carrier = table.carrier;
    out.signal.carrier_hz = table.has_carrier && table.carrier > 0 ? uint32_t(table.carrier) : 0;
    // Playback ends the table at its first 0 entry; so does the analysis.
    uint32_t played = 0;
    while (played < table.count && table.durations[played] != 0) {
        out.signal.durations_us.push_back(table.durations[played]);
        ++played;
    }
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

bool load_sample_file(const std::string& path, FileKind kind, int32_t speed, LoadedSignal& out,
                      std::string& why, const std::string& code_name, CaptureDecoder decoder) {
    out = LoadedSignal{};
    errno = 0;
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> head(SNIFF_BYTES);
    const size_t size = std::fread(head.data(), 1, head.size(), file.get());
    if (std::ferror(file.get())) {
        why = std::strerror(errno);
        return false;
    }
    head.resize(size);
    if (kind == FileKind::automatic) {
        if (size == 0) {
            why = "empty file";
            return false;
        }
        kind = recognise_file(head.data(), size);
        if (kind == FileKind::automatic) {
            why = "not a sample file, Pronto Hex code, mode2, lircd.conf or ir-ctl file";
            return false;
        }
    }
    SignalFormat format;
    if (exchange_format(kind, format)) {
        return load_exchange_file(file.get(), std::move(head), format, code_name, out, why);
    }
    if (kind == FileKind::text) {
        std::rewind(file.get());
        read_text_signal(file.get(), out);
        return true;
    }
    // A binary sample file is a capture: at most MAX_PLAY_BYTES of it count,
    // as when it is played.
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(size, MAX_PLAY_BYTES));
    return decode_capture(head.data(), length, speed, out, why, decoder);
}

std::string text_sample_lines(const IrSignal& signal) {
    std::string text = "CARRIER " + std::to_string(signal.carrier_hz) + "\r\n";
    for (size_t i = 0; i < signal.durations_us.size(); ++i) {
        text += (i % 2 == 0 ? "1:" : "0:") + std::to_string(signal.durations_us[i]) + " uSec\r\n";
    }
    return text;
}
