#pragma once

// The whole program after the platform is up: loads the settings, then runs
// the menu (no arguments) or the command-line options. Returns the exit
// status: 0, or -1 after the usage text.
int run_quivox(int argc, char** argv);
