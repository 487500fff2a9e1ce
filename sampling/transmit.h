// Transmission to the emitter on the parallel port of the settings.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Data and status registers of the two parallel ports.
constexpr uint16_t LPT1_DATA = LPT1_BASE;
constexpr uint16_t LPT1_STATUS = LPT1_BASE + 1;
constexpr uint16_t LPT2_DATA = LPT2_BASE;
constexpr uint16_t LPT2_STATUS = LPT2_BASE + 1;
// Data-register value of the emitter's light: D0.
constexpr uint8_t EMITTER_ON = 0x01;

// Sends the first `count` bytes of `buffer` to the emitter, bit 7 first.
// Returns false when the port could not be claimed (nothing is sent) or when
// the device behind it did not take the transmission whole; the backend has
// then said why in one line, and the flow reports its own failure.
bool transmit_samples(const uint8_t* buffer, uint16_t count);

// Interrupts stay masked for the life of one of these, so a span that ends
// early still unmasks.
class MaskedSpan {
public:
    MaskedSpan() { mask_interrupts(); }
    ~MaskedSpan() { unmask_interrupts(); }
    MaskedSpan(const MaskedSpan&) = delete;
    MaskedSpan& operator=(const MaskedSpan&) = delete;
};

// The inner loop of a transmission: 8 data-register writes per byte, bit 7
// first, EMITTER_ON for a set bit and 0 for a clear one. The calibration
// times this same loop, so that one figure serves capture and transmission;
// the capture loop does alike work per sample (one access, one test or OR,
// one shift, the count).
inline void send_sample_bytes(uint16_t data_port, const uint8_t* bytes, uint16_t count) {
    for (uint16_t index = 0; index < count; ++index) {
        const uint8_t byte = bytes[index];
        for (uint8_t mask = 0x80; mask != 0; mask = static_cast<uint8_t>(mask >> 1)) {
            port_write(data_port, (byte & mask) != 0 ? EMITTER_ON : 0);
        }
    }
}
