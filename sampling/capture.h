// Capture from the infrared receiver: with transmission to the emitter
// (sampling/transmit.h) the only code that drives the parallel port for a
// signal.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "sampling/transmit.h"

// Status bit of the receiver: 0 while it sees light, 1 while dark.
constexpr uint8_t RECEIVER_BIT = 0x10;
// Data-register value: D1 high for the whole of a capture.
constexpr uint8_t CAPTURE_LINE = 0x02;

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
// The message of a flow whose port could not be had, or whose device failed
// to take a transmission, to `stream`. It names what the backend drives
// behind the ports: "ERROR!  Unable to use the parallel port!" and an empty
// line on a parallel port.
void report_port_unavailable(std::FILE* stream);

enum class CaptureResult {
    captured,          // a signal was seen and the buffer filled
    no_signal,         // a wait ran out; the port is at rest
    port_unavailable,  // the port could not be claimed; nothing was done
};

// Waits for a signal, fills all SAMPLE_BUFFER_SIZE bytes of `buffer` and sets
// `length` to the trimmed length: the index of the last non-zero byte among
// bytes 1 to 29999, or 0. Unless captured, `length` is 0.
CaptureResult capture_samples(uint8_t* buffer, uint16_t& length);
