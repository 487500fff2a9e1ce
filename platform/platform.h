// The one door to the PC's hardware: byte-wide I/O ports and the masking of
// maskable interrupts. Everything else in QUIVOX reaches the parallel port and
// the interval timer only through these four operations.
//
// The backend (the simulated PC, or real ports on Linux) is chosen once at
// start-up by platform_start(); from then on every call goes straight through
// one table of function pointers, with no look-up per access.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The base addresses of the two parallel ports, the only place they are
// written: the data register is at the base, status at base + 1 and control
// at base + 2 (Linux's /proc/sys/dev/parport/*/base-addr gives 888 and 632).
constexpr uint16_t LPT1_BASE = 0x378;
constexpr uint16_t LPT2_BASE = 0x278;
// The interval timer (8253/8254 PIT): channel 0's counter and the control
// (mode) register.
constexpr uint16_t PIT_CHANNEL0 = 0x40;
constexpr uint16_t PIT_CONTROL = 0x43;

// What a flow claims a port for. A backend whose device serves only one
// direction refuses a claim for the other, so that the flow reports it
// before it starts.
enum class PortUse : uint8_t {
    any,      // the speed measurement, or a use not known
    receive,  // a capture
    send,     // a transmission
};

// The operations of one backend.
struct PlatformOps {
    uint8_t (*read)(uint16_t port);               // the byte the port presents now
    void (*write)(uint16_t port, uint8_t value);  // sets the port's output at once
    void (*mask)();                               // stop servicing maskable interrupts
    void (*unmask)();                             // resume servicing them
    // Makes the parallel port whose data register is `data_port` (0x378 or
    // 0x278) ready for use, opening and claiming it on first use. Returns
    // false, after one line on standard error, when it cannot be had for
    // `use`.
    bool (*claim)(uint16_t data_port, PortUse use);
};

// The table in force. Set by platform_start() (or by a test that installs its
// own backend); never changed while a flow runs.
extern PlatformOps platform_ops;

inline uint8_t port_read(uint16_t port) { return platform_ops.read(port); }
inline void port_write(uint16_t port, uint8_t value) { platform_ops.write(port, value); }
inline void mask_interrupts() { platform_ops.mask(); }
inline void unmask_interrupts() { platform_ops.unmask(); }
inline bool port_claim(uint16_t data_port, PortUse use = PortUse::any) {
    return platform_ops.claim(data_port, use);
}

// A signal for the simulated remote control: a carrier in hertz and the
// durations in microseconds, mark first, then space, mark, ... .
struct RemoteSignal {
    uint32_t carrier_hz = 0;
    std::vector<uint32_t> durations_us;
};

// Reads a text sample file into a RemoteSignal. The platform has no parser of
// its own for that format: the program hands it its own reader at start-up.
// Returns false when the file holds no usable signal; `why` then says why.
using RemoteFileReader = bool (*)(std::FILE* file, RemoteSignal& signal, const char*& why);

// Looks up one environment variable; nullptr when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// Reads the environment (once, here and nowhere else) and brings up the
// backend it names. On a bad setting it writes one line to standard error and
// returns false; the program then ends with exit status 1.
bool platform_start(EnvironmentLookup lookup, RemoteFileReader read_remote);

// Finishes the backend: completes the trace and emitter files, releases
// devices. Safe to call more than once.
void platform_stop();
