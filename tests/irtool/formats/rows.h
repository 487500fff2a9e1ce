// Reading and writing through a row of the format table, for the tests of
// the formats' files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "irtool/formats/format.h"

// `text` read by the reader of the format `name`, as read_signal gives it.
inline ReadResult read_as(const char* name, std::string_view text,
                          const std::string& code = "") {
    return read_signal(text, *format_named(name), code);
}

// What a writer made: the file, what it said of it, or why it wrote nothing.
struct Written {
    bool ok = false;
    std::string text;
    std::vector<std::string> notes;
    std::string why;
};

template <typename Write>
Written written_by(Write write, WriteOptions options) {
    Written w;
    options.notes = &w.notes;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    w.ok = write(options, out, w.why);
    std::fclose(out);
    w.text.assign(buffer, size);
    std::free(buffer);
    return w;
}

// `signal` written by the writer of the format `name`.
inline Written write_as(const char* name, const IrSignal& signal, WriteOptions options = {}) {
    const SignalFormat& format = *format_named(name);
    return written_by(
        [&](const WriteOptions& o, std::FILE* out, std::string& why) {
            return write_signal(signal, format, o, out, why);
        },
        std::move(options));
}

// `codes` written as one remote by the format `name`.
inline Written write_remote_as(const char* name, const std::vector<NamedSignal>& codes,
                               WriteOptions options = {}) {
    const SignalFormat& format = *format_named(name);
    return written_by(
        [&](const WriteOptions& o, std::FILE* out, std::string& why) {
            return format.remote->write(codes, o, out, why);
        },
        std::move(options));
}

inline IrSignal signal_with(uint32_t carrier_hz, std::vector<uint32_t> durations) {
    IrSignal signal;
    signal.carrier_hz = carrier_hz;
    signal.durations_us = std::move(durations);
    return signal;
}
