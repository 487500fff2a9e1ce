// Loading a file: reading it whole (a pipe too), telling its format from
// its content unless one is forced, and reading it with that format's
// reader (irtool/formats/format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "irtool/formats/format.h"

// Bytes of a file that tell a capture from text: past them, a capture is
// not read further.
constexpr size_t SNIFF_BYTES = 65536;
// The most bytes a text file of any format may have: far beyond any
// remote's code, short of exhausting memory on a wrong file.
constexpr size_t MAX_EXCHANGE_FILE_BYTES = 16 * 1024 * 1024;

// The format to read a file as when none is forced: as its content says.
constexpr const SignalFormat* BY_CONTENT = nullptr;

// What the content looks like, by its structure rather than by one byte: up
// to its first byte 0x1A, text is at most one control byte (other than tab,
// CR and LF) in 16 and UTF-8 or any other bytes from 0x80 up; a text sample
// file is such text with a CARRIER line or a duration line; a binary sample
// file is anything else with a byte that is not printable ASCII or a line
// end; neither (nullptr) is printable text that is no sample file.
const SignalFormat* recognise_content(const uint8_t* bytes, size_t size);
// As recognise_content, and of text that is no sample file which of the
// exchange formats it is. A control byte in such a file is left for the
// format's reader to name, with its line.
const SignalFormat* recognise_file(const uint8_t* bytes, size_t size);

// Reads all of `file` into `content`, a pipe as well as a file, and never
// goes back in it: at most MAX_EXCHANGE_FILE_BYTES, and of a capture
// (forced by `format`, or recognised from its first SNIFF_BYTES) no more
// than those first bytes. False, with `error`, on a read error or a longer
// file.
bool read_input(std::FILE* file, const SignalFormat* format, std::string& content, IrError& error);

// Loads `content` as `format` (BY_CONTENT: as its content says). False,
// with `error` (what is wrong with the content, and the line at fault where
// one is), when it cannot be recognised or read. A file of a format that
// `assumes_carrier` and gives none gets ASSUMED_CARRIER_HZ and a note.
bool load_sample_content(const std::string& content, const SignalFormat* format,
                         const ReadRequest& request, LoadedSignal& out, IrError& error);
// read_input, then load_sample_content.
bool load_sample_stream(std::FILE* file, const SignalFormat* format, const ReadRequest& request,
                        LoadedSignal& out, IrError& error);
// Opens `path` and loads it with load_sample_stream; the error is the
// system's reason when it cannot be opened.
bool load_sample_file(const std::string& path, const SignalFormat* format,
                      const ReadRequest& request, LoadedSignal& out, IrError& error);

// One code of a file loaded whole: its name (empty for the one signal of a
// format that names none), its signal as load_sample_content gives it, and
// the protocol reading it was given as, where it was; or, when this one
// code cannot be read, the error (the rest of the file still is).
struct LoadedCode {
    std::string name;
    LoadedSignal loaded;
    CodeReading reading;
    bool ok = false;
    IrError error;  // when !ok
};

// Loads `content` as `format` (BY_CONTENT: as its content says) whole: every
// code of a remote in file order (request.code, when given, alone), or the
// one signal of any other format. False, with `error`, when the file cannot
// be recognised or read at all; a code that alone cannot be read is one
// with its own error.
bool load_codes(const std::string& content, const SignalFormat* format, const ReadRequest& request,
                std::vector<LoadedCode>& codes, IrError& error);

// The same two, with the error as its text ("line N: ..." where a line is at
// fault) in `why`.
bool load_sample_content(const std::string& content, const SignalFormat* format,
                         const ReadRequest& request, LoadedSignal& out, std::string& why);
bool load_sample_file(const std::string& path, const SignalFormat* format,
                      const ReadRequest& request, LoadedSignal& out, std::string& why);
