// Remotes: files that hold several signals, each a code with a name, of
// which one is read (--code NAME, or the first); and the names codes may
// have.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "irtool/formats/format.h"

// One code of a remote as its file holds it.
struct RemoteCode {
    std::string name;
    size_t line = 0;  // where its name stands
    // Microseconds, mark first and alternating, as written: runs of 0 and
    // runs of one kind in a row are left for take_remote_code to mend.
    std::vector<uint32_t> durations_us;
};

// Takes the code named `wanted` of `codes` (the first when `wanted` is
// empty, with a note when there are more) as the runs of `out`, with a note
// for what they needed mended. False, with `error`: no code of that name
// (on `last_line`), or the code has no durations or no pulse. With
// `every_code` and no code wanted, every code is mended into `out.codes`
// (one that cannot be left out, with a note) and the signal is the first
// of them; false only where none holds a pulse.
bool take_remote_code(std::vector<RemoteCode>& codes, const std::string& wanted, size_t last_line,
                      LoadedSignal& out, IrError& error, bool every_code = false);

// Whether `name` can name a code: one word of printable ASCII without #, as
// lircd.conf, the strictest of the formats that name codes, takes it.
bool is_code_name(std::string_view name);
