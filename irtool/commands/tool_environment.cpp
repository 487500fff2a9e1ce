#include "irtool/commands/tool_environment.h"

#include "platform/numbers.h"

ToolEnvironment read_tool_environment(const char* (*lookup)(const char* name)) {
    ToolEnvironment env;
    long long seconds = 0;
    if (const char* epoch = lookup("SOURCE_DATE_EPOCH");
        epoch != nullptr && parse_whole(epoch, seconds)) {
        env.has_source_date = true;
        env.source_date_epoch = seconds;
    }
    auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    const char* named = lookup("QUIVOX_PROTOCOLS");
    const char* config = lookup("XDG_CONFIG_HOME");
    const char* home = lookup("HOME");
    if (set(named)) {
        env.protocol_file = named;
    } else if (set(config) && config[0] == '/') {
        // A relative XDG_CONFIG_HOME is to be ignored, as the base directory
        // rules of freedesktop.org say.
        env.protocol_file = std::string(config) + "/quivox/" + USER_PROTOCOL_FILE_NAME;
        env.protocol_file_usual = true;
    } else if (set(home)) {
        env.protocol_file = std::string(home) + "/.config/quivox/" + USER_PROTOCOL_FILE_NAME;
        env.protocol_file_usual = true;
    }
    return env;
}
