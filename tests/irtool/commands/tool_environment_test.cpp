/*
 * Feeds read_tool_environment() a lookup backed by a map instead of the process's environment, and
 * checks the protocol file and the source date it derives. Both tests share the map, so each
 * assigns it whole before a read.
 */
#include "irtool/commands/tool_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> variables;

// Null stands for an unset variable, which keeps it distinct from one set to empty text. The
// pointer is into the map and holds only until `variables` is next assigned.
const char* lookup(const char* name) {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
}

TEST(ToolEnvironment, WhereTheUsersProtocolFileIs) {
    struct Case {
        std::map<std::string, std::string> set;
        const char* file;
        // True where the path is built from XDG_CONFIG_HOME or HOME.
        bool usual;
    } cases[] = {
        {{{"QUIVOX_PROTOCOLS", "mine.irp"}, {"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}},
         "mine.irp",
         false},
        {{{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/c/quivox/protocols.irp", true},
        // A relative XDG_CONFIG_HOME, or an empty one, is not taken.
        {{{"XDG_CONFIG_HOME", "c"}, {"HOME", "/h"}}, "/h/.config/quivox/protocols.irp", true},
        {{{"QUIVOX_PROTOCOLS", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
         "/h/.config/quivox/protocols.irp",
         true},
        {{}, "", false},
    };
    for (const Case& c : cases) {
        variables = c.set;
        const ToolEnvironment env = read_tool_environment(lookup);
        EXPECT_EQ(env.protocol_file, c.file);
        EXPECT_EQ(env.protocol_file_usual, c.usual) << c.file;
    }
}

TEST(ToolEnvironment, SourceDateOnlyWhereItIsANumber) {
    variables = {{"SOURCE_DATE_EPOCH", "889106829"}};
    ToolEnvironment env = read_tool_environment(lookup);
    EXPECT_TRUE(env.has_source_date);
    EXPECT_EQ(env.source_date_epoch, 889106829);
    variables = {{"SOURCE_DATE_EPOCH", "yesterday"}};
    EXPECT_FALSE(read_tool_environment(lookup).has_source_date);
}

}  // namespace
