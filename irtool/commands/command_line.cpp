#include "irtool/commands/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "irtool/commands/files.h"
#include "irtool/commands/options.h"

// The table of commands: the only list of them. A new command is one file
// in this folder that defines its row, the row's declaration here and its
// place in the table.
extern const Command INFO_COMMAND;
extern const Command PLOT_COMMAND;
extern const Command CONVERT_COMMAND;
extern const Command MAKE_COMMAND;
extern const Command ANALYZE_COMMAND;
extern const Command PROTOCOLS_COMMAND;

const std::vector<const Command*>& command_table() {
    static const std::vector<const Command*> table{
        &INFO_COMMAND, &PLOT_COMMAND,    &CONVERT_COMMAND,
        &MAKE_COMMAND, &ANALYZE_COMMAND, &PROTOCOLS_COMMAND,
    };
    return table;
}

int run_quivox_ir(int argc, char** argv, std::FILE* out, std::FILE* err) {
    return run_quivox_ir_at(argc, argv, out, err, nullptr);
}

namespace {

int run_command_line(int argc, char** argv, const Console& console) {
    Arguments a;
    Parsed parsed = Parsed::run;
    std::string error;
    if (!parse_arguments(argc, argv, a, parsed, error)) {
        std::fprintf(console.err, "quivox-ir: %s (see quivox-ir --help)\n", error.c_str());
        return 2;
    }
    if (parsed == Parsed::run) return a.command->run(a, console);
    std::fputs(
        parsed == Parsed::help ? quivox_ir_usage().c_str() : "quivox-ir " QUIVOX_VERSION "\n",
        console.out);
    if (output_failed(console.out)) {
        std::fprintf(console.err, "quivox-ir: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int run_quivox_ir_at(int argc, char** argv, std::FILE* out, std::FILE* err,
                     const std::tm* fixed_time) {
    // Memory is bounded by design (a file's bytes once, then one signal's
    // durations); should it still run out, that is said, not an abort.
    try {
        const ToolEnvironment environment = read_tool_environment(
            [](const char* name) -> const char* { return std::getenv(name); });
        return run_command_line(argc, argv, Console{out, err, fixed_time, environment});
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        std::fputs("quivox-ir: not enough memory\n", err);
        std::fflush(err);
        return 1;
    }
}
