// quivox-ir: tells what a recorded remote-control signal holds and draws it.

#include <cstdio>

#include "irtool/command_line.h"

int main(int argc, char** argv) { return run_quivox_ir(argc, argv, stdout, stderr); }
