// The command line of quivox-ir: `info` and `plot` over sample files,
// `convert` between formats and `make` of a protocol's frame.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// Runs quivox-ir with its arguments, writing results to `out` and errors to
// `err`. Returns the exit status: 0, 1 when a file could not be read,
// recognised or written (the other files are still processed), 2 on a
// usage error.
int run_quivox_ir(int argc, char** argv, std::FILE* out, std::FILE* err);
// The same, with the date that text sample files carry fixed to
// `fixed_time` (nullptr: as run_quivox_ir takes it).
int run_quivox_ir_at(int argc, char** argv, std::FILE* out, std::FILE* err,
                     const std::tm* fixed_time);

// The text of --help; its protocol lists come from the protocol table.
std::string quivox_ir_usage();
