/*
 * Turns a script into an ordinary run_program call: sh -c takes the argument after the script as
 * $0, the rest as $1 onwards.
 */
#include "tests/support/shell_runner.h"

ProgramRun run_shell(const std::string& script, const std::vector<std::string>& script_args,
                     ProgramOptions options) {
    options.binary = "/bin/sh";
    options.program_name = "sh";
    options.args = {"-c", script, QUIVOX_BINARY};
    options.args.insert(options.args.end(), script_args.begin(), script_args.end());
    return run_program(options);
}
