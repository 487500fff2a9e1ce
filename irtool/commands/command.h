// The commands of quivox-ir: each one file of this folder that defines its
// row of the command table (command_line.cpp), over the arguments as the
// option table (options.cpp) reads them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "irtool/commands/tool_environment.h"
#include "irtool/formats/format.h"
#include "irtool/formats/load.h"
#include "irtool/render/svg_plot.h"

struct Command;

// The command line as the options read it.
struct Arguments {
    const Command* command = nullptr;
    std::vector<std::string> files;  // every word that is no option, in order
    // What every FILE is read as: --text, --binary or --from FORMAT, else
    // as its content says.
    const SignalFormat* input = BY_CONTENT;
    bool text = false;                   // --text
    bool binary = false;                 // --binary
    const SignalFormat* from = nullptr;  // --from FORMAT
    bool json = false;                   // --json
    bool all = false;                    // --all
    int repeat = -1;                     // --repeat N; -1: not given
    bool long_list = false;              // --long
    bool has_speed = false;              // --speed N
    int32_t speed = 0;
    // The speed figure binary sample files are decoded at, and at which
    // convert and make reckon what quivox plays: --speed, else the SPEED of
    // QUIVOX.INI, else its default. Worked out once, when the options are
    // read.
    SampleRate rate;
    std::string output;                         // -o
    PlotOptions plot;                           // --raw, --start MS, --end MS
    const SignalFormat* to = nullptr;           // --to FORMAT
    std::string code_name = DEFAULT_CODE_NAME;  // --name
    bool has_code_name = false;
    std::string remote_name = DEFAULT_REMOTE_NAME;     // --remote
    std::string pick_code;                             // --code
    CaptureDecoder decoder = CaptureDecoder::precise;  // --decoder
    std::string save_as;                               // analyze --save NAME

    // What a FILE is read with.
    ReadRequest request() const { return ReadRequest(rate, pick_code, decoder); }
};

// Where a command writes its results and its lines about files, the date
// of the text sample files it writes (nullptr: as recording_time finds it),
// and the environment as quivox-ir found it when it started.
struct Console {
    std::FILE* out;
    std::FILE* err;
    const std::tm* fixed_time;
    const ToolEnvironment& environment;
};

// One row of the command table.
struct Command {
    const char* name;  // "info"
    // Its lines of the usage, the first after "quivox-ir ", the others
    // indented under it.
    const char* usage;
    // Its paragraph under "Commands:".
    std::string (*paragraph)();
    // The usage error when it is given no FILE; nullptr: it takes none.
    const char* needs_files;
    // Its own rules on the arguments once the options are read: false, with
    // the usage error in `error`. Null: none.
    bool (*check)(const Arguments& arguments, std::string& error);
    // Runs it; the exit status.
    int (*run)(const Arguments& arguments, const Console& console);
};

// Every command, in the order the usage and the messages list them.
const std::vector<const Command*>& command_table();
