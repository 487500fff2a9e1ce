// Remotes: files that hold several codes, each with a name (lircd.conf,
// Flipper .ir files, keymaps), read whole or one at a time (--code NAME, or
// the first); and the names codes may have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/formats/code_reading.h"

// One code of a remote as its file holds it.
struct RemoteCode {
    std::string name;
    size_t line = 0;  // where it starts, from 1
    // Microseconds, mark first and alternating, as written: runs of 0 and
    // runs of one kind in a row are left for code_signal to mend. Empty for
    // a reading.
    std::vector<uint32_t> durations_us;
    uint32_t carrier_hz = 0;  // 0: the file gives none
    double duty_cycle = 0;    // the carrier's light share, above 0 up to 1; 0: none given
    CodeReading reading;  // a code given as its protocol's parameters
    // What is wrong with this one code when the rest of its file reads.
    std::string error;

    bool is_reading() const { return !reading.empty(); }
};

// What a reader of a whole remote found: its codes in file order, what it
// assumed or passed over, and the error that stopped it.
struct RemoteRead {
    bool ok = false;
    std::vector<RemoteCode> codes;
    std::vector<std::string> notes;
    size_t last_line = 0;  // the file's last line: where a missing code is missed
    IrError error;         // when !ok
};

// The signal of `code` in `out`, its durations taken from it: mended
// (runs of 0 left out, runs of one kind in a row joined, each with a
// note), or its reading rendered; its carrier and duty cycle where the file gives them. False,
// with `error` on the code's line, for a code that could not be read, that
// has no pulse, or whose reading cannot be rendered.
bool code_signal(RemoteCode& code, LoadedSignal& out, IrError& error);

// The code named `wanted` of `remote` (the first when `wanted` is empty,
// with a note when there are more), with the remote's notes, as code_signal
// gives it. A name several codes share gives the first of them, with a
// note; a name none has is an error that lists the names there are. With
// `every_code` and no code wanted, every code goes into `out.codes` too (one
// that cannot be read left out, with a note) and the signal is the first of
// them; false only where none can be read.
bool take_remote_code(RemoteRead& remote, const std::string& wanted, LoadedSignal& out,
                      IrError& error, bool every_code = false);

// A format's row reader from its remote reader: reads the remote whole and
// takes request.code of it.
bool read_remote_code(bool (*read_remote)(std::string_view, RemoteRead&), std::string_view content,
                      const ReadRequest& request, LoadedSignal& out, IrError& error);

// Whether `name` can name a code: one word of printable ASCII without #, as
// lircd.conf, the strictest of the formats that name codes, takes it.
bool is_code_name(std::string_view name);
