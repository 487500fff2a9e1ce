#include "irtool/sample_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "sampling/calibration.h"
#include "sampling/decimal.h"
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

}  // namespace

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
    uint16_t played = 0;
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
        out.notes.push_back(std::to_string(table.dropped) + " duration lines past the table's " +
                            std::to_string(PULSE_TABLE_CAPACITY - 1) + " entries left out");
    }
}

bool decode_capture(const uint8_t* samples, uint16_t length, int32_t speed, LoadedSignal& out,
                    std::string& why) {
    out.kind = FileKind::binary;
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

    // The decoder writes duration lines to a stream; it is given one in
    // memory and its lines are read back with their state digit.
    char* text = nullptr;
    size_t text_size = 0;
    std::FILE* stream = open_memstream(&text, &text_size);
    if (stream == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    TextWriter writer(stream);
    decode_pulses(static_cast<uint32_t>(carrier), speed, samples, length, writer);
    std::fclose(stream);

    std::vector<uint32_t>& runs = out.signal.durations_us;
    int last_level = -1;
    for (size_t start = 0; start < text_size;) {
        size_t stop = start;
        while (stop < text_size && text[stop] != '\n') ++stop;
        const char* line = text + start;
        const size_t size = stop - start;
        start = stop + 1;
        if (size < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ':') continue;
        const DecimalNumber number = parse_decimal(std::string(line, size).c_str(), 2);
        if (!number.found || number.saturated <= 0) continue;
        const uint32_t us = number.saturated > std::numeric_limits<uint32_t>::max()
                                ? std::numeric_limits<uint32_t>::max()
                                : static_cast<uint32_t>(number.saturated);
        const int level = line[0] - '0';
        if (runs.empty() && level == 0) {
            // Dark before the first light is no run of the signal.
            out.lead_in_us += us;
            continue;
        }
        if (level == last_level) {
            // A run of 1 microsecond or less went unwritten between two
            // runs of the same kind: they are one run.
            runs.back() = runs.back() > std::numeric_limits<uint32_t>::max() - us
                              ? std::numeric_limits<uint32_t>::max()
                              : runs.back() + us;
        } else {
            runs.push_back(us);
        }
        last_level = level;
    }
    std::free(text);
    return true;
}

bool load_sample_file(const std::string& path, FileKind kind, int32_t speed, LoadedSignal& out,
                      std::string& why) {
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
        kind = recognise_content(head.data(), size);
        if (kind == FileKind::automatic) {
            why = "neither a text sample file nor a binary sample file";
            return false;
        }
    }
    if (kind == FileKind::text) {
        std::rewind(file.get());
        read_text_signal(file.get(), out);
        return true;
    }
    // A binary sample file is a capture: at most MAX_PLAY_BYTES of it count,
    // as when it is played.
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(size, MAX_PLAY_BYTES));
    return decode_capture(head.data(), length, speed, out, why);
}

std::string text_sample_lines(const IrSignal& signal) {
    std::string text = "CARRIER " + std::to_string(signal.carrier_hz) + "\r\n";
    for (size_t i = 0; i < signal.durations_us.size(); ++i) {
        text += (i % 2 == 0 ? "1:" : "0:") + std::to_string(signal.durations_us[i]) + " uSec\r\n";
    }
    return text;
}
