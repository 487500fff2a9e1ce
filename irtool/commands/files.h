// What the commands share about files: naming and loading an input,
// reporting on a file, and writing what they made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "irtool/commands/command.h"

// An input as messages and reports name it: - is standard input.
std::string input_name(const std::string& path);

// Loads the input `path` names (- : standard input) as the arguments say;
// with `every_code`, every code of a remote too. Running out of memory on
// it is said as its failure, so that the other files still go on.
bool load_input(const std::string& path, const Arguments& arguments, LoadedSignal& loaded,
                IrError& error, bool every_code = false);

// Loads the input `path` names whole, as load_codes does: every code of a
// remote (--code: that one), or the one signal of another format.
bool load_input_codes(const std::string& path, const Arguments& arguments,
                      std::vector<LoadedCode>& codes, IrError& error);

// "quivox-ir: PATH: WHY" on standard error, after what was printed before.
void report_file_error(const Console& console, const std::string& path, const std::string& why);
// The same of an error: "quivox-ir: PATH:LINE: WHAT" where a line is at
// fault.
void report_file_error(const Console& console, const std::string& path, const IrError& error);

// Whether anything written to `out` so far failed: a write larger than the
// buffer goes out at once, and its failure shows in the error flag only.
bool output_failed(std::FILE* out);

// How writing an output ended.
enum class Written {
    whole,    // every byte went out, and a file took its name
    refused,  // the writer refused before it wrote anything; nothing said
    failed,   // the system failed it; said on standard error
};

// Streams what `write` writes into the output `output` names (empty or -:
// standard output). A file is saved as quivox saves a recording: a new
// file beside the old one takes its name only once all of it is on the
// disk, so that a failure keeps the old file and two programs writing one
// name leave one whole file. `write` returns false, with `why`, only before
// it writes anything. `bytes` is how many went out.
Written write_output(const std::string& output, const Console& console,
                     const std::function<bool(std::FILE*, std::string&)>& write, std::string& why,
                     uint64_t& bytes);

// Writes `content` to `output` as write_output does; the exit status.
int deliver(const std::string& output, const std::string& content, const Console& console);

// The date of a text sample file's third line: the console's fixed time,
// else SOURCE_DATE_EPOCH as the environment gave it (seconds since 1970, in
// UTC) for reproducible files, else the local time now.
std::tm recording_time(const Console& console);
