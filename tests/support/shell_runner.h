// Runs the built programs under /bin/sh, for what only a shell sets up: a
// closed standard stream, a file size limit, a umask, a pipe from another
// program, several runs at once.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program_runner.h"

// Runs `script` with sh -c in options.cwd; in it "$0" is the built quivox
// and "$1", "$2", ... are `script_args`. options.args and options.binary are
// set here; the rest of `options` applies as for run_program.
ProgramRun run_shell(const std::string& script, const std::vector<std::string>& script_args,
                     ProgramOptions options = {});
