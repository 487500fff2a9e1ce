// The one door to the PC's hardware: byte-wide I/O ports and the masking of
// maskable interrupts. Everything else in QUIVOX reaches the parallel port and
// the interval timer only through these four operations.
//
// The backend (the simulated PC, or real ports on Linux) is chosen once at
// start-up (platform/startup.h); from then on every call goes straight
// through one table of function pointers, with no look-up per access.
#pragma once

#include <cstdint>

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
    // Whether the transmission of the masked span that ended last reached
    // the device whole; false, after one line on standard error, when the
    // device failed part-way. Null: a backend whose transmissions cannot
    // fail once the port is claimed.
    bool (*sent)() = nullptr;
    // What stands behind the ports, as a flow names it when a claim fails
    // ("ERROR!  Unable to use the parallel port!"): a noun phrase with its
    // article. A backend that puts another device there says which.
    const char* device_name = "the parallel port";
};

// The table in force, which every flow reads and none writes: a backend's
// start-up installs it (platform/backend_table.h), and so does a test that
// puts in a backend of its own; it never changes while a flow runs.
class PlatformTable {
public:
    static const PlatformOps& ops() { return installed_; }

private:
    friend void install_platform_ops(const PlatformOps& ops);
    static PlatformOps installed_;
};

inline const PlatformOps& platform_ops() { return PlatformTable::ops(); }

inline uint8_t port_read(uint16_t port) { return PlatformTable::ops().read(port); }
inline void port_write(uint16_t port, uint8_t value) { PlatformTable::ops().write(port, value); }
inline void mask_interrupts() { PlatformTable::ops().mask(); }
inline void unmask_interrupts() { PlatformTable::ops().unmask(); }
inline bool port_claim(uint16_t data_port, PortUse use = PortUse::any) {
    return PlatformTable::ops().claim(data_port, use);
}
inline bool transmission_sent() {
    const PlatformOps& ops = PlatformTable::ops();
    return ops.sent == nullptr || ops.sent();
}
