// Reading the two kinds of sample file into the signal model: a text sample
// file through the program's own reader, a binary sample file through the
// tool's own precise decoding (irtool/precise_decoder.h) or the one that a
// text recording applies to a capture; and the formats other tools exchange
// codes in (irtool/formats.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "irtool/ir_error.h"
#include "irtool/signal/ir_signal.h"

enum class FileKind { automatic, text, binary, pronto, mode2, lircd, ir_ctl };

// How a binary sample file is decoded: with every carrier cycle it holds
// (precise), or exactly as quivox's text recording decodes a capture.
enum class CaptureDecoder { precise, quivox };

// "text sample file", "binary sample file", "Pronto Hex code", "mode2 file",
// "lircd.conf file", "ir-ctl file".
const char* file_kind_name(FileKind kind);
// "text", "binary", "pronto", "mode2", "lircd", "ir-ctl"; "automatic".
const char* file_kind_word(FileKind kind);

struct LoadedSignal {
    FileKind kind = FileKind::automatic;  // text or binary once loaded
    IrSignal signal;
    bool has_carrier = false;        // a text file with no CARRIER number has none
    int32_t carrier = 0;             // hertz, as the file gave it or the estimate found it
    std::vector<std::string> notes;  // what the tool left out, and why
    // Binary sample files only:
    CaptureDecoder decoder = CaptureDecoder::quivox;  // the decoding the figures come from
    double duty_cycle = 0;         // precise: the carrier's light share, 0 to 1
    uint32_t measured_marks = 0;   // precise: the marks the carrier was measured over
    int32_t speed = 0;             // the speed figure the samples were decoded at
    float rate = 0;                // samples per microsecond at that speed
    uint16_t preamble = 0;         // bytes of the first burst
    std::vector<uint8_t> samples;  // the bytes decoded, at most MAX_PLAY_BYTES
    uint64_t lead_in_us = 0;       // dark before the first mark, not part of `signal`
};

// Bytes of a file that tell a capture from text: past them, a capture is
// not read further.
constexpr size_t SNIFF_BYTES = 65536;
// The most bytes a text file of any format may have: far beyond any
// remote's code, short of exhausting memory on a wrong file.
constexpr size_t MAX_EXCHANGE_FILE_BYTES = 16 * 1024 * 1024;

// What the content looks like, by its structure rather than by one byte: up
// to its first byte 0x1A, text is at most one control byte (other than tab,
// CR and LF) in 16 and UTF-8 or any other bytes from 0x80 up; a text sample
// file is such text with a CARRIER line or a duration line; binary is
// anything else with a byte that is not printable ASCII or a line end;
// neither (automatic) is printable text that is no sample file.
FileKind recognise_content(const uint8_t* bytes, size_t size);
// As recognise_content, and of text that is no sample file which of the
// exchange formats it is. A control byte in such a file is left for the
// format's reader to name, with its line.
FileKind recognise_file(const uint8_t* bytes, size_t size);

// Reads a text sample file with read_pulse_table. Never fails: every line
// counts as the reader takes it.
void read_text_signal(std::FILE* file, LoadedSignal& out);

// Decodes `length` sample bytes at `speed`. CaptureDecoder::quivox: as a
// text recording does, the first burst, its carrier, then the marks and
// spaces. CaptureDecoder::precise: with decode_capture_precisely, falling
// back to the text recording's decoding, with a note, when no mark is like
// a carrier; its marks shorter than two carrier periods get a note too.
// False, with `why`, when there is no burst to estimate a carrier from.
bool decode_capture(const uint8_t* samples, uint16_t length, int32_t speed, LoadedSignal& out,
                    std::string& why, CaptureDecoder decoder = CaptureDecoder::precise);

// `signal` in the text sample format, as the reader takes it back: a CARRIER
// line and one "1:N uSec" or "0:N uSec" line per run, each ending in CR LF.
std::string text_sample_lines(const IrSignal& signal);

// Reads all of `file` into `content`, a pipe as well as a file, and never
// goes back in it: at most MAX_EXCHANGE_FILE_BYTES, and of a capture
// (forced by `kind`, or recognised from its first SNIFF_BYTES) no more than
// those first bytes. False, with `error`, on a read error or a longer file.
bool read_input(std::FILE* file, FileKind kind, std::string& content, IrError& error);

// Loads `content` as `kind` (automatic: as its content says). False, with
// `error` (what is wrong with the content, and the line at fault where one
// is), when it cannot be recognised or read. A file of an exchange format
// without a carrier gets ASSUMED_CARRIER_HZ and a note; `code_name` picks a
// lircd.conf code.
bool load_sample_content(const std::string& content, FileKind kind, int32_t speed,
                         LoadedSignal& out, IrError& error, const std::string& code_name = "",
                         CaptureDecoder decoder = CaptureDecoder::precise);
// read_input, then load_sample_content.
bool load_sample_stream(std::FILE* file, FileKind kind, int32_t speed, LoadedSignal& out,
                        IrError& error, const std::string& code_name = "",
                        CaptureDecoder decoder = CaptureDecoder::precise);
// Opens `path` and loads it with load_sample_stream; the error is the
// system's reason when it cannot be opened.
bool load_sample_file(const std::string& path, FileKind kind, int32_t speed, LoadedSignal& out,
                      IrError& error, const std::string& code_name = "",
                      CaptureDecoder decoder = CaptureDecoder::precise);

// The same two, with the error as its text ("line N: ..." where a line is at
// fault) in `why`.
bool load_sample_content(const std::string& content, FileKind kind, int32_t speed,
                         LoadedSignal& out, std::string& why, const std::string& code_name = "",
                         CaptureDecoder decoder = CaptureDecoder::precise);
bool load_sample_file(const std::string& path, FileKind kind, int32_t speed, LoadedSignal& out,
                      std::string& why, const std::string& code_name = "",
                      CaptureDecoder decoder = CaptureDecoder::precise);
