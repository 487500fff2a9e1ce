// The protocols quivox-ir knows: the protocol file (protocols.irp in this
// folder), prepared as the program is built and built into it, loaded by the
// protocol engine (irtool/irp/), which compiles a protocol when it is first
// needed, so that commands that need no protocol (--help, --version,
// convert) never pay for it; and after it the user's own protocol file,
// where the user has one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "irtool/irp/database.h"

// The built-in protocol file's text.
std::string protocol_file_text();

// The built-in protocols alone, loaded once.
const irp::Database& protocol_database();

// Whether the built-in protocols have been loaded in this process.
bool protocol_database_loaded();

// Loads into `db` the built-in protocols, then those of the user's file,
// `text`, which messages name `file_name`, with their own line numbers. A
// protocol of the user's that goes by a name or an alias of a built-in
// protocol, in any letter case, is left out, a line in `left_out` each
// ("FILE:4: protocol nec left out: nec is a name of the built-in protocol
// NEC1"). False, with `why` naming the file and line, when the user's file
// or a protocol in it is wrong: `db` holds the built-in protocols alone then.
bool load_protocols(irp::Database& db, const std::string& text, const std::string& file_name,
                    std::vector<std::string>& left_out, std::string& why);

// Whether protocol `index` of a database load_protocols loaded is the user's.
bool is_user_protocol(size_t index);
