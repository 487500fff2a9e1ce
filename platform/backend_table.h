// Installing the table of port operations: for a backend's start-up, and for
// tests that put in a backend of their own. Flows only read the table
// (platform/platform.h).
#pragma once

#include "platform/platform.h"

// Makes `ops` the table in force.
void install_platform_ops(const PlatformOps& ops);
