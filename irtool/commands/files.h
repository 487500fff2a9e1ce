// What the commands share about files: naming and loading an input,
// reporting on a file, and writing what they made.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "irtool/commands/command.h"

// An input as messages and reports name it: - is standard input.
std::string input_name(const std::string& path);

// Loads the input `path` names (- : standard input) as the arguments say.
// Running out of memory on it is said as its failure, so that the other
// files still go on.
bool load_input(const std::string& path, const Arguments& arguments, LoadedSignal& loaded,
                IrError& error);

// Loads the input `path` names whole, as load_codes does: every code of a
// remote (--code: that one), or the one signal of another format.
bool load_input_codes(const std::string& path, const Arguments& arguments,
                      std::vector<LoadedCode>& codes, IrError& error);

// "quivox-ir: PATH: WHY" on standard error, after what was printed before.
void report_file_error(const Console& console, const std::string& path, const std::string& why);
void report_file_error(const Console& console, const std::string& path, const IrError& error);

// Whether anything written to `out` so far failed: a write larger than the
// buffer goes out at once, and its failure shows in the error flag only.
bool output_failed(std::FILE* out);

// Writes `content` to `output` (empty or -: standard output); the exit
// status.
int deliver(const std::string& output, const std::string& content, const Console& console);

// What `write` puts into a FILE, in `content`. False, with `why`, when
// there is no memory for it or `write` fails (and sets `why`).
template <typename Write>
bool written_to_memory(Write write, std::string& content, std::string& why) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    const bool ok = write(memory);
    std::fclose(memory);
    content.assign(buffer, size);
    std::free(buffer);
    return ok;
}

// The date of a text sample file's third line: the console's fixed time,
// else SOURCE_DATE_EPOCH (seconds since 1970, in UTC) for reproducible
// files, else the local time now.
std::tm recording_time(const Console& console);
