// The formats quivox-ir reads and writes: quivox's own text and binary
// sample files, and those other tools exchange codes in (Pronto Hex, LIRC's
// mode2 lines and lircd.conf remotes, v4l-utils' ir-ctl files, Flipper
// Zero's .ir files, Broadlink and Global Cache codes, ir-keytable's
// keymaps). Each is one
// file of this folder that defines its row of the format table (table.cpp):
// its name, how it is recognised, its reader and its writer. The table is
// the only list of them: --to, --from, --help and every message that names
// the formats walk it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "irtool/formats/ir_error.h"
#include "irtool/formats/loaded_signal.h"
#include "irtool/formats/code_reading.h"
#include "irtool/signal/ir_signal.h"

// The name of the one code of a remote written from one signal, unless
// --name gives one.
constexpr const char* DEFAULT_CODE_NAME = "KEY_RECORDED";
// The name of a remote written, unless --remote gives one.
constexpr const char* DEFAULT_REMOTE_NAME = "QUIVOX";

// What a reader is asked for besides the content.
struct ReadRequest {
    ReadRequest(SampleRate rate = {}, std::string code = "",  // NOLINT: {speed} is a request
                CaptureDecoder decoder = CaptureDecoder::precise, bool every_code = false)
        : rate(rate), code(std::move(code)), decoder(decoder), every_code(every_code) {}

    SampleRate rate;         // binary sample files: the speed figure they are decoded at
    std::string code;        // a remote of several codes: the one to read; empty: the first
    CaptureDecoder decoder;  // binary sample files
    // A remote: every code too, into LoadedSignal::codes (what analyze takes).
    bool every_code;
};

struct WriteOptions {
    std::tm recorded{};                             // text: the date of the third header line
    std::string code_name = DEFAULT_CODE_NAME;      // a remote: the code's name
    std::string remote_name = DEFAULT_REMOTE_NAME;  // a remote: its own name
    // Where a writer says what the file does not keep of what it was given
    // or what it assumed, a line each; nullptr: nowhere.
    std::vector<std::string>* notes = nullptr;
};

// One code of a remote: its name and its signal, and the protocol reading
// it came from where it was given as one.
struct NamedSignal {
    std::string name;
    IrSignal signal;
    CodeReading reading = {};
    double duty_cycle = 0;  // the carrier's light share where known; 0: not known
};

// How a format writes several signals as one file, each a code of the name
// given, in the order given: what convert makes of several FILEs or of a
// remote read whole. False, with `why` and nothing written, when the format
// cannot hold them; what the one file cannot keep of them (one carrier, one
// gap, ...) goes to options.notes.
struct RemoteWriter {
    bool (*write)(const std::vector<NamedSignal>& codes, const WriteOptions& options,
                  std::FILE* out, std::string& why);
};

struct RemoteRead;

// One row of the format table.
struct SignalFormat {
    // What --to and --from call it, and the JSON's "kind": "pronto".
    const char* name;
    // What info calls a file of it: "Pronto Hex code".
    const char* title;
    // What --help says it is: "Pronto Hex".
    const char* help;
    // The extension of the files convert writes into -o DIR: "pronto".
    const char* extension;
    // Whether text (a file's content up to its first byte 0x1A, at most one
    // control byte in 16) is a file of this format, by its structure; the
    // formats are tried by ascending `rank`, the first that says so taken.
    // Null for quivox's own two files, which the loader tells by their own
    // rules (irtool/formats/load.h).
    bool (*recognise)(std::string_view text);
    int rank;
    // Reads `content` into `out`. False, with `error` (the line at fault
    // where one is), when it is no signal of this format. Leading dark is
    // dropped, runs of the same kind one after the other are joined and runs
    // of 0 left out, each with a note; a remote gives its code
    // `request.code`, or its first.
    bool (*read)(std::string_view content, const ReadRequest& request, LoadedSignal& out,
                 IrError& error);
    // Writes `signal` to `out`. False, with `why` and nothing written, when
    // the format cannot hold it. Null: the format is only read.
    bool (*write)(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                  std::string& why);
    // How it writes several signals as one remote. Null: one file each.
    const RemoteWriter* remote;
    // Reads every code of a remote (irtool/formats/remote.h); false, with
    // remote.error, when the file is none. Null: the format holds one
    // signal.
    bool (*read_remote)(std::string_view content, RemoteRead& remote);
    // Whether a file that gives no carrier is taken at ASSUMED_CARRIER_HZ,
    // with a note, as the format's own tools take it. quivox's text sample
    // file is shown as it stands (convert alone assumes a carrier for it).
    bool assumes_carrier;
};

// Every format, in the order --help, --to and --from list them.
const std::vector<const SignalFormat*>& format_table();
// The format `name` names; nullptr when none does.
const SignalFormat* format_named(std::string_view name);
// Its title without a closing " file", as a list of formats or a code of
// it names it: "lircd.conf", "Pronto Hex code".
std::string short_title(const SignalFormat& format);

// Which of the formats with a `recognise` rule `text` is: the first by rank
// that takes it; nullptr when none does.
const SignalFormat* recognise_exchange_format(std::string_view text);

// What a reader found, and where it stopped when the content is bad.
struct ReadResult : LoadedSignal {
    bool ok = false;
    size_t line = 0;    // the line at fault, from 1
    std::string error;  // what is wrong there

    // The error of a read that failed.
    IrError fault() const { return IrError{line, error}; }
};

// Reads `content` as `format` with its reader alone: no carrier is assumed.
// A remote gives its code named `code_name`, or its first one when
// `code_name` is empty.
ReadResult read_signal(std::string_view content, const SignalFormat& format,
                       const std::string& code_name = "");

// Writes `signal` to `out` as `format`. False, with `why` and nothing
// written, when the format cannot hold it or is not written at all. Write
// errors are left to the caller to find on `out`.
bool write_signal(const IrSignal& signal, const SignalFormat& format, const WriteOptions& options,
                  std::FILE* out, std::string& why);
