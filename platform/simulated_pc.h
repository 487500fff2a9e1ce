// The simulated PC: a virtual clock moved only by port accesses, channel 0
// of an 8254 interval timer, two parallel ports that share one simulated
// receiver and emitter, an emitter file and a trace file.
//
// Virtual time is kept as an unsigned 128-bit count of femtoseconds, exact
// over any run: the access time, the remote's durations (microseconds) and the
// lead-in are whole femtoseconds, and the carrier's half periods are placed
// by exact integer arithmetic. The interval timer reads the clock in
// nanoseconds as a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// A signal for the simulated remote control: a carrier in hertz and the
// durations in microseconds, mark first, then space, mark, ... .
struct RemoteSignal {
    uint32_t carrier_hz = 0;
    std::vector<uint32_t> durations_us;
};

// What the receiver sees after a capture start.
enum class ReceiverSource {
    bits,    // exact replay of receiver_bits, then dark
    remote,  // the signal of `remote`, after a dark lead-in
};

struct SimulatedPcConfig {
    // Virtual nanoseconds per port access, rounded to the femtosecond;
    // positive.
    double access_ns = 1673.5;
    ReceiverSource source = ReceiverSource::remote;
    std::vector<uint8_t> receiver_bits;  // bit 7 of byte 0 first, 1 = light
    RemoteSignal remote;                 // carrier and durations in microseconds
    double leadin_us = 5000.0;           // dark before the remote's first mark
    std::string emitter_path;            // empty: no emitter file
    std::string trace_path;              // empty: no trace
};

// The receiver's bits restart at every capture start, and no capture reads the
// status register more often than this many bytes of bits allow (two waits of
// 6,000,000 reads and a window of 240,000 samples): only this much of the
// file QUIVOX_SIM_RECEIVER_BITS names is ever read.
constexpr size_t RECEIVER_BITS_MAX_BYTES = 2 * 1024 * 1024;

// A device behind the simulated PC's parallel ports in place of its own
// receiver and emitter file, on the same virtual clock; the lirc backend is
// one. Each hook may be left null.
struct SimulatedPeripheral {
    // Whether the ports can be had for `use`; false after one line on
    // standard error. Null: always.
    bool (*claim)(uint16_t data_port, PortUse use);
    // A capture start. Fills `durations_us` (mark first) and `carrier_hz`
    // with what the receiver sees after the lead-in; false for nothing at
    // all (the receiver stays dark).
    bool (*receive)(uint32_t& carrier_hz, std::vector<uint32_t>& durations_us);
    // A transmission: `count` emitter samples, bit 7 of byte 0 first (1 =
    // light), one every `sample_ns` nanoseconds of virtual time. False when
    // it did not reach the device whole, after one line on standard error.
    bool (*send)(const uint8_t* samples, uint64_t count, double sample_ns);
    // What the flows call the device (PlatformOps::device_name); it must
    // last while the simulated PC runs. Null: the parallel port.
    const char* device_name = nullptr;
};

// The built-in remote control: an NEC frame at 38000 Hz.
RemoteSignal builtin_remote_signal();
constexpr uint8_t BUILTIN_REMOTE_ADDRESS = 0x04;
constexpr uint8_t BUILTIN_REMOTE_COMMAND = 0x08;

// Installs the simulated PC as the backend, with a fresh virtual clock; with
// a peripheral, its receiver and transmissions are the peripheral's (the
// emitter file still gets every transmission). Returns false (with one line
// on standard error) if a file cannot be opened.
bool start_simulated_pc(const SimulatedPcConfig& config,
                        const SimulatedPeripheral* peripheral = nullptr);

// Completes the emitter and trace files of the simulated PC and puts back
// the backend that was in force before start_simulated_pc(). Safe to call
// more than once.
void stop_simulated_pc();

// The virtual clock, in nanoseconds since start_simulated_pc().
double simulated_pc_now_ns();
