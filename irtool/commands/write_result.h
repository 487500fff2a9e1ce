// Writing the signal that convert or make produced, as --to says, with one
// line on standard error for what quivox would not play of it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "irtool/commands/command.h"

// The format convert and make write: --to, else a text sample file.
const SignalFormat& result_format(const Arguments& arguments);

// What quivox would not play of `signal`, for a line on standard error once
// it is written ("more than quivox plays (...); written whole"); empty when
// it plays it whole.
std::string unplayable(const Arguments& arguments, const IrSignal& signal);
// The same for a file of `bytes` that quivox-ir itself would not read back
// ("more than quivox-ir reads (...); written whole"); empty when it would.
std::string unreadable(uint64_t bytes);

// Streams what `write` writes with `options` (its remote's name from
// --remote, its notes collected) to `output` as write_output does
// (irtool/commands/files.h), then says on standard error what it could not
// refuse to write: the writer's notes, each line of `after` (naming its
// file, or the output where that is empty) and what quivox-ir would not read
// back; the exit status, 0 or 1. `write` refuses only before it writes.
int write_and_say(const Arguments& arguments, const SignalFormat& format,
                  const std::string& output, WriteOptions& options,
                  const std::function<bool(std::FILE*, const WriteOptions&, std::string&)>& write,
                  const std::vector<std::pair<std::string, std::string>>& after,
                  const Console& console);

// Writes `signal` in the result format to `output` (empty or -: standard
// output), the text sample file dated `when`, then says what quivox would
// not play of it; the exit status.
int write_result(const Arguments& arguments, const IrSignal& signal, const std::tm& when,
                 const std::string& output, const Console& console);
