// The protocols quivox-ir knows: the protocol file (protocols.irp in this
// folder, built into the program as the build prepares it) for the protocol
// engine (irtool/irp/). It is loaded on first use, so that commands that
// need no protocol (--help, --version, convert) never pay for it, and each
// protocol is compiled when a signal or a name first needs it.
#pragma once

#include <string>

#include "irtool/irp/database.h"

// The built-in protocol file's text.
std::string protocol_file_text();

// The protocols of the built-in file, loaded once.
const irp::Database& protocol_database();

// Whether protocol_database() has been called in this process.
bool protocol_database_loaded();
