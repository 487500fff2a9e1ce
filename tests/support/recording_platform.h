// A backend for unit tests: records every platform event in order and
// answers status reads from a script of receiver levels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// A device behind the ports (by what the flows call it; null: the parallel
// port) and the message a flow ends with when it cannot be had.
struct UnavailableDevice {
    const char* name;
    const char* message;
};
// The parallel port, and a backend that puts an IR device there instead.
extern const UnavailableDevice UNAVAILABLE_DEVICES[2];

struct PlatformEvent {
    enum Kind { mask, unmask, read, write } kind;
    uint16_t port = 0;
    uint8_t value = 0;  // the byte written, or the byte a read returned

    bool operator==(const PlatformEvent& other) const {
        return kind == other.kind && port == other.port && value == other.value;
    }
};

// Installs itself as the backend while it lives and puts back the previous
// one afterwards. One at a time.
class RecordingPlatform {
public:
    RecordingPlatform();
    ~RecordingPlatform();
    RecordingPlatform(const RecordingPlatform&) = delete;
    RecordingPlatform& operator=(const RecordingPlatform&) = delete;

    // Receiver levels for successive status reads (true = light), after
    // which the receiver stays dark. Status reads return 0xEF for light and
    // 0xFF for dark.
    std::vector<bool> receiver_levels;
    // When set, answers every read instead of the script.
    std::function<uint8_t(uint16_t port)> read_handler;
    // When false, status reads are answered but not recorded (long captures).
    bool record_reads = true;

    // What claim answers, and the data ports it was asked for.
    bool claim_succeeds = true;
    std::vector<uint16_t> claims;
    // Puts another device behind the ports, by what the flows call it
    // (PlatformOps::device_name; null: the parallel port). `name` must last
    // while the platform is in force.
    void name_device(const char* name);

    std::vector<PlatformEvent> events;
    size_t status_reads = 0;
    int mask_depth = 0;  // 1 while masked

    // The values written to `port`, in order.
    std::vector<uint8_t> writes_to(uint16_t port) const;
    // One line per event, as the simulated PC's trace writes them.
    std::string trace() const;
};
