// The user's own protocol file, beside quivox-ir's built-in one: the same
// format (an entry per protocol: `protocol NAME`, its `irp` and a `note`),
// where analyze --save adds the protocols it learned. Where it is looked
// for is the environment's to say (tool_environment.h).
#pragma once

#include <cstdio>
#include <string>

#include "irtool/commands/tool_environment.h"
#include "irtool/irp/database.h"

// The most bytes the user's protocol file may have: thousands of entries.
constexpr size_t MAX_USER_PROTOCOL_FILE_BYTES = 4 * 1024 * 1024;

// Whether `name` can name a protocol the user saves: one word of printable
// ASCII without #, : or =, so that it stands alone on its `protocol` line
// and on make's command line.
bool is_protocol_name(const std::string& name);

// The user's protocol file as text: empty where the file does not exist (it
// holds no protocols yet), or where the environment names none. False, with
// `why`, when it exists but cannot be read or is too long.
bool read_user_protocols(const ToolEnvironment& env, std::string& text, std::string& why);

// The protocols that commands read (info, plot, make, protocols): the
// built-in ones and after them the user's, into `db`. A user's file that
// cannot be read or is wrong is said in one line on `err` naming the file
// and line, and its protocols are left out: the built-in ones work as ever.
// So is each of the user's protocols that a built-in name leaves
// out (protocol_database.h).
void load_known_protocols(const ToolEnvironment& env, std::FILE* err, irp::Database& db);

// Adds `entry`, the protocol file's entry of a protocol named `name`, to
// the user's file: created where it is missing (with its folders, at the
// usual places), saved whole so that a failure leaves it as it was. False,
// with `why`, when there is no place for the file, the file cannot be read
// or does not load, it already holds a protocol of that name, a built-in
// protocol goes by it (in any letter case), or the entry is refused by the
// protocol engine.
bool save_user_protocol(const ToolEnvironment& env, const std::string& name,
                        const std::string& entry, std::string& why);
