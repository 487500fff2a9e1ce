// Real parallel ports through Linux's ppdev driver, with channel 0 of the
// interval timer emulated from the host's monotonic clock.
#pragma once

#include <string>

struct PpdevConfig {
    std::string parport1 = "/dev/parport0";  // serves 0x378-0x37A
    std::string parport2 = "/dev/parport1";  // serves 0x278-0x27A
};

// Installs the ppdev backend. Devices are opened and claimed on first use.
// Returns false (with one line on standard error) if it cannot start.
bool start_ppdev(const PpdevConfig& config);
// Releases every claimed port with its data register at 0.
void stop_ppdev();
