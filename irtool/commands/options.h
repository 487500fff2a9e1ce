// The options of quivox-ir: one table, a row each, walked by the parser, the
// usage and every message that names an option.
#pragma once

#include <string>
#include <vector>

#include "irtool/commands/command.h"

// What an option that ends the reading does.
enum class OptionAction { take, help, version };

// One row of the option table.
struct Option {
    // As the Options section lists it: "-o", {"-h", "--help"}.
    std::vector<const char*> names;
    // Another name it answers to, unlisted; nullptr when none.
    const char* unlisted;
    // What its value is called ("N", "FORMAT"); nullptr: it takes none.
    const char* value;
    // The commands that take it; empty: every command.
    std::vector<const char*> commands;
    // Its lines of the Options section, after the name and value.
    const char* help;
    // take: read by `take`. help, version: found anywhere before "--", it
    // ends the reading of the command line.
    OptionAction action;
    // Takes the option, as `name` gave it, with `value` (empty when it takes
    // none) into `arguments`; false, with the usage error in `error`.
    bool (*take)(Arguments& arguments, const std::string& name, const std::string& value,
                 std::string& error);
};

// Every option, in the order the Options section lists them.
const std::vector<Option>& option_table();

// How the command line ended: arguments to run, or --help, or --version.
enum class Parsed { run, help, version };

// Reads the arguments (argv[1] on) into `arguments`. False, with the usage
// error in `error`.
bool parse_arguments(int argc, char** argv, Arguments& arguments, Parsed& parsed,
                     std::string& error);
