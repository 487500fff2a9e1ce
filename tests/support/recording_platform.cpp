/*
 * Swaps the platform's operations for free functions that log what the code under test does at the
 * ports. Those functions take no context argument, so they reach the one live RecordingPlatform
 * through a file-level pointer, set before they are installed and cleared after the earlier
 * operations are back. Tests then look at the event list itself, at one port's writes, or at the
 * text form.
 */
#include "tests/support/recording_platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/backend_table.h"

const UnavailableDevice UNAVAILABLE_DEVICES[2] = {
    {nullptr, "ERROR!  Unable to use the parallel port!\n\n"},
    {"the IR device /dev/lirc7", "ERROR!  Unable to use the IR device /dev/lirc7!\n\n"},
};

namespace {

RecordingPlatform* active = nullptr;
PlatformOps previous;

uint8_t recording_read(uint16_t port) {
    RecordingPlatform& p = *active;
    uint8_t value = 0xFF;
    if (p.read_handler) {
        value = p.read_handler(port);
    } else if (port == 0x379 || port == 0x279) {
        const bool light = p.status_reads < p.receiver_levels.size() &&
                           p.receiver_levels[p.status_reads];
        value = light ? 0xEF : 0xFF;
    }
    // Counts even when a handler gave the answer or recording is off, so the script position
    // follows the reads made, not the events kept.
    if (port == 0x379 || port == 0x279) ++p.status_reads;
    if (p.record_reads || !(port == 0x379 || port == 0x279)) {
        p.events.push_back({PlatformEvent::read, port, value});
    }
    return value;
}

void recording_write(uint16_t port, uint8_t value) {
    active->events.push_back({PlatformEvent::write, port, value});
}

void recording_mask() {
    // Masking does not nest: a second mask before the unmask, or an unmask without a mask, ends
    // the whole test program.
    if (active->mask_depth != 0) std::abort();
    active->mask_depth = 1;
    active->events.push_back({PlatformEvent::mask, 0, 0});
}

void recording_unmask() {
    if (active->mask_depth != 1) std::abort();
    active->mask_depth = 0;
    active->events.push_back({PlatformEvent::unmask, 0, 0});
}

bool recording_claim(uint16_t port, PortUse) {
    // Noted before the answer, so a refused claim shows up too.
    active->claims.push_back(port);
    return active->claim_succeeds;
}

}  // namespace

RecordingPlatform::RecordingPlatform() {
    if (active != nullptr) std::abort();
    active = this;
    // Must come before name_device, which installs the recording functions; afterwards, the
    // destructor would put back the recorder instead of the earlier backend.
    previous = platform_ops();
    name_device(nullptr);
}

void RecordingPlatform::name_device(const char* name) {
    PlatformOps ops = {recording_read, recording_write, recording_mask, recording_unmask,
                       recording_claim};
    if (name != nullptr) ops.device_name = name;
    install_platform_ops(ops);
}

RecordingPlatform::~RecordingPlatform() {
    install_platform_ops(previous);
    active = nullptr;
}

std::vector<uint8_t> RecordingPlatform::writes_to(uint16_t port) const {
    std::vector<uint8_t> values;
    for (const auto& e : events) {
        if (e.kind == PlatformEvent::write && e.port == port) values.push_back(e.value);
    }
    return values;
}

std::string RecordingPlatform::trace() const {
    std::string text;
    char line[32];
    for (const auto& e : events) {
        switch (e.kind) {
            case PlatformEvent::mask: text += "mask\n"; break;
            case PlatformEvent::unmask: text += "unmask\n"; break;
            case PlatformEvent::read:
                std::snprintf(line, sizeof line, "in 0x%x 0x%02x\n", e.port, e.value);
                text += line;
                break;
            case PlatformEvent::write:
                std::snprintf(line, sizeof line, "out 0x%x 0x%02x\n", e.port, e.value);
                text += line;
                break;
        }
    }
    return text;
}
