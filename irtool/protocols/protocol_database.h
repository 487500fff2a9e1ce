// The protocols quivox-ir knows: the protocol file (protocols.irp in this
// folder, built into the program) compiled by the protocol engine
// (irtool/irp/). It is compiled on first use, so that commands that need no
// protocol (--help, --version, convert) never pay for it.
#pragma once

#include <string>

#include "irtool/irp/database.h"

// The built-in protocol file's text.
std::string protocol_file_text();

// The protocols of the built-in file, compiled once.
const irp::Database& protocol_database();

// Whether protocol_database() has been called in this process.
bool protocol_database_loaded();
