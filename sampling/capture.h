// Capture from the infrared receiver and transmission to the emitter: the
// only code that drives the parallel port for a signal.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Data and status registers of the two parallel ports.
constexpr uint16_t LPT1_DATA = 0x378;
constexpr uint16_t LPT1_STATUS = 0x379;
constexpr uint16_t LPT2_DATA = 0x278;
constexpr uint16_t LPT2_STATUS = 0x279;
// Status bit of the receiver: 0 while it sees light, 1 while dark.
constexpr uint8_t RECEIVER_BIT = 0x10;
// Data-register values: D1 high for the whole of a capture; D0 is the emitter.
constexpr uint8_t CAPTURE_LINE = 0x02;
constexpr uint8_t EMITTER_ON = 0x01;

// Each of the two waits before a capture (for the receiver to go dark, then
// for its first light) gives up after this many status reads: about ten
// seconds at the default speed of 1.675 microseconds a read.
constexpr uint32_t CAPTURE_WAIT_READS = 6000000;
// A wait also ends, as one that ran out, once a signal that ends the program
// is pending; it looks every this many reads: a system call per 16384 port
// reads costs nothing measurable, and even at 8.4 microseconds a read (a
// port under emulation) the signal acts within 0.14 seconds.
constexpr uint32_t CAPTURE_SIGNAL_CHECK_READS = 16384;

// Printed by a recording flow whose capture saw no signal.
extern const char* const NO_SIGNAL_MESSAGE;
// Printed by a flow whose parallel port could not be had.
extern const char* const PORT_UNAVAILABLE_MESSAGE;

enum class CaptureResult {
    captured,          // a signal was seen and the buffer filled
    no_signal,         // a wait ran out; the port is at rest
    port_unavailable,  // the port could not be claimed; nothing was done
};

// Waits for a signal, fills all SAMPLE_BUFFER_SIZE bytes of `buffer` and sets
// `length` to the trimmed length: the index of the last non-zero byte among
// bytes 1 to 29999, or 0. Unless captured, `length` is 0.
CaptureResult capture_samples(uint8_t* buffer, uint16_t& length);

// Sends the first `count` bytes of `buffer` to the emitter, bit 7 first.
// Returns false, having sent nothing, when the port could not be claimed.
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
