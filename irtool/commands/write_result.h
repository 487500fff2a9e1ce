// Writing the signal that convert or make produced, as --to says, with one
// line on standard error for what quivox would not play of it.
#pragma once

#include <ctime>
#include <string>

#include "irtool/commands/command.h"

// The format convert and make write: --to, else a text sample file.
const SignalFormat& result_format(const Arguments& arguments);

// One line on standard error, naming `target`, for what quivox would not
// play of `signal` (written as `content` when that is a text sample file).
void report_unplayable(const Arguments& arguments, const IrSignal& signal,
                       const std::string& content, const std::string& target,
                       const Console& console);

// Writes `signal` in the result format to `output` (empty or -: standard
// output), the text sample file dated `when`; the exit status.
int write_result(const Arguments& arguments, const IrSignal& signal, const std::tm& when,
                 const std::string& output, const Console& console);
