// The program starts with every signal at its default disposition, none
// blocked, and no core file.
//
// Runs the built quivox executable as a user would: arguments, standard
// input, environment and working directory in; output, errors and exit
// status out.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    int exit_status = -1;  // the process's exit status, or 128 + signal
    std::string out;       // standard output
    std::string err;       // standard error
    bool timed_out = false;
    // With a signal to send: whether it was sent, and the milliseconds from
    // sending it to the process's end.
    bool signal_sent = false;
    double signal_to_end_ms = -1;
};

// A signal sent once standard output has shown `after_output` for the
// `occurrence`-th time (such as the menu's second "Choice: "). Until then
// standard input stays open, so that the program waits at its prompt rather
// than meeting the end of input; it is closed once the signal is sent.
struct SignalAt {
    int signal_number = 0;  // 0: none
    std::string after_output;
    int occurrence = 1;
    int delay_ms = 0;  // after the output, before the signal
};

struct ProgramOptions {
    std::vector<std::string> args;  // after the program name
    std::string input;              // the whole of standard input, then end of input
    // Set on top of the test's environment, from which every QUIVOX_ variable
    // is removed first; each replaces the test's variable of its name.
    std::vector<std::pair<std::string, std::string>> env;
    std::string cwd;                      // empty: the test's own working directory
    std::string program_name = "quivox";  // argv[0] as the program sees it
    int timeout_ms = 30000;
    std::string binary;  // empty: the built quivox
    SignalAt signal;
    // Called just before the signal is sent, while the program waits: to look
    // at what it holds at that moment.
    std::function<void()> before_signal;
    // The program leads a session of its own, with no controlling terminal,
    // as a daemon does.
    bool new_session = false;
};

ProgramRun run_program(const ProgramOptions& options);

// `binary` run with `args` in `cwd` and `env` on top of the test's own, as
// the peer tests run LIRC's, v4l-utils' and our own tools.
ProgramRun run_tool(const std::string& binary, std::vector<std::string> args,
                    const std::string& cwd, std::vector<std::pair<std::string, std::string>> env);

// The built quivox-ir at `binary`, run in `cwd` with `args`, `input` as
// standard input and `env` set.
ProgramRun run_quivox_ir(const std::string& binary, const std::string& cwd,
                         std::vector<std::string> args, const std::string& input = "",
                         std::vector<std::pair<std::string, std::string>> env = {});
