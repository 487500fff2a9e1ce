// quivox-ir: tells what a recorded remote-control signal holds and draws it.

#include <csignal>
#include <cstdio>

#include "irtool/commands/command_line.h"
#include "platform/host_files.h"

int main(int argc, char** argv) {
    // Before any file is opened, so that none becomes a standard stream.
    if (!open_missing_standard_streams()) return 1;
    // A file grown past the size limit (ulimit -f) fails its write, which is
    // reported, instead of ending the program half-way through the file.
    std::signal(SIGXFSZ, SIG_IGN);
    return run_quivox_ir(argc, argv, stdout, stderr);
}
