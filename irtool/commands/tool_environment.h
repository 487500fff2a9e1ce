// What quivox-ir takes from its environment, read once as it starts: the
// date for reproducible text sample files, and where the user's own
// protocol file is.
#pragma once

#include <string>

// The name of the user's protocol file in its folder.
constexpr const char* USER_PROTOCOL_FILE_NAME = "protocols.irp";

struct ToolEnvironment {
    // SOURCE_DATE_EPOCH: seconds since 1970, where it is set to a number.
    bool has_source_date = false;
    long long source_date_epoch = 0;
    // The user's own protocol file, beside quivox-ir's: QUIVOX_PROTOCOLS
    // where it is set, else quivox/protocols.irp in $XDG_CONFIG_HOME (an
    // absolute path), else in $HOME/.config; empty where none of them is
    // set. A file that does not exist holds no protocols yet.
    std::string protocol_file;
    // Whether the file is at one of the two usual places, whose folders
    // analyze --save may create (not one QUIVOX_PROTOCOLS names).
    bool protocol_file_usual = false;
};

// The environment as `lookup` gives its variables (null: not set).
ToolEnvironment read_tool_environment(const char* (*lookup)(const char* name));
