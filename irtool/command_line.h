// The command line of quivox-ir: `info` and `plot` over sample files.
#pragma once

#include <cstdio>

// Runs quivox-ir with its arguments, writing results to `out` and errors to
// `err`. Returns the exit status: 0, 1 when a file could not be read,
// recognised or written (the other files are still processed), 2 on a
// usage error.
int run_quivox_ir(int argc, char** argv, std::FILE* out, std::FILE* err);

extern const char* const QUIVOX_IR_USAGE;
