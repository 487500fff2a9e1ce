// Runs the built quivox executable as a user would: arguments, standard
// input, environment and working directory in; output, errors and exit
// status out.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    int exit_status = -1;  // the process's exit status, or 128 + signal
    std::string out;       // standard output
    std::string err;       // standard error
    bool timed_out = false;
};

struct ProgramOptions {
    std::vector<std::string> args;  // after the program name
    std::string input;              // the whole of standard input, then end of input
    // Set on top of the test's environment, from which every QUIVOX_ variable
    // is removed first.
    std::vector<std::pair<std::string, std::string>> env;
    std::string cwd;  // empty: the test's own working directory
    std::string program_name = "quivox";  // argv[0] as the program sees it
    int timeout_ms = 30000;
    std::string binary;  // empty: the built quivox
};

ProgramRun run_program(const ProgramOptions& options);
