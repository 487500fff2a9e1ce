// Bringing up the backend that the environment names, once at start-up, and
// finishing it at the end.
#pragma once

#include "platform/environment.h"

// Reads the environment (once, here and nowhere else) and brings up the
// backend it names. On a bad setting it writes one line to standard error and
// returns false; the program then ends with exit status 1.
bool platform_start(EnvironmentLookup lookup, RemoteFileReader read_remote);

// Finishes the backend: completes the trace and emitter files, releases
// devices. Safe to call more than once.
void platform_stop();
