// The environment of the platform: every QUIVOX_ variable that chooses and
// configures a backend, read once at start-up, here and nowhere else.
#pragma once

#include <cstdio>

#include "platform/lirc.h"
#include "platform/ppdev.h"
#include "platform/simulated_pc.h"

// Reads a text sample file into a RemoteSignal. The platform has no parser of
// its own for that format: the program hands it its own reader at start-up.
// Returns false when the file holds no usable signal; `why` then says why.
using RemoteFileReader = bool (*)(std::FILE* file, RemoteSignal& signal, const char*& why);

// Looks up one environment variable; nullptr when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

enum class PlatformBackend { simulated_pc, ppdev, lirc };

struct PlatformEnvironment {
    PlatformBackend backend = PlatformBackend::simulated_pc;  // QUIVOX_PLATFORM
    SimulatedPcConfig simulated_pc;                           // QUIVOX_SIM_*
    PpdevConfig ppdev;                                        // QUIVOX_PARPORT1, QUIVOX_PARPORT2
    LircConfig lirc;  // QUIVOX_LIRC_DEVICE, QUIVOX_LIRC_CARRIER
};

// Fills `environment` from the variables that `lookup` finds; an empty value
// counts as unset. Files named by QUIVOX_SIM_* variables are read (receiver
// bits, remote) or opened for appending (emitter, trace) only when the
// simulated PC or the lirc backend, which runs on it, is chosen. On a bad
// value writes one line to standard error, naming the variable, and returns
// false. For ppdev, ports that
// QUIVOX_PARPORT1/2 leave unnamed are found under `proc_root` (see
// number_parallel_ports()).
bool read_platform_environment(EnvironmentLookup lookup, RemoteFileReader read_remote,
                               PlatformEnvironment& environment, const char* proc_root = "/proc");
