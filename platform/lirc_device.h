// What the parts of the lirc backend share: the one device, its state and
// its claim, how they report on it, and the receiving and sending of the
// simulated PC's peripheral.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/emitter_pulses.h"
#include "platform/lirc_system.h"
#include "platform/platform.h"

namespace lirc {

// How the carrier of the last received signal was found, for the console's
// one line about it.
enum class CarrierSource { unsaid, measured, unreported, assumed };

struct Device {
    bool running = false;
    LircSystem system = kernel_lirc_system();
    LircConfig config;
    // What the flows call it in their messages: "the IR device /dev/lirc0".
    std::string flow_name;
    int fd = -1;
    uint32_t features = 0;
    bool receiving = false;         // MODE2 reception set up
    bool measures_carrier = false;  // carrier reports enabled
    bool sending = false;           // LIRC_MODE_PULSE set for sending
    uint32_t own_timeout_us = 0;    // the receive timeout to put back at close; 0: unchanged
    CarrierSource carrier_said = CarrierSource::unsaid;
    LircPulses pulses;  // the transmission being written
};

extern Device device;

// One line on standard error, after whatever the flow has printed so far.
__attribute__((format(printf, 1, 2))) void report(const char* format, ...);
// "cannot use DEVICE: WHY; what the user can do about it".
void report_device_error(int error);
// After a read, poll or write failed with `error`: if the device has gone
// (unplugged, its driver unloaded), it can serve no later flow either, and
// the program ends after one line with exit status 1 (the trace and emitter
// files are completed on the way out). Returns if the device is still there.
void end_if_device_gone(int error);

// Both ports lead to the one device, opened on the first claim; the speed
// measurement needs only that it is there.
bool claim(uint16_t data_port, PortUse use);
// Closes the device, if it is open, with its own receive timeout put back.
void close_device();
// Sets the device's own receive timeout again if the run raised it. One
// system call, safe in a signal's clean-up.
void put_receive_timeout_back();

// A capture start: waits in real time, at most LIRC_SIGNAL_WAIT_MS, for a
// signal to begin, and takes it whole; a signal that ends the program ends
// the wait within LIRC_SIGNAL_CHECK_MS (lirc_receive.cpp).
bool receive(uint32_t& carrier_hz, std::vector<uint32_t>& durations_us);
// A transmission: the emitter's samples sent as pulses. False, after one
// line on standard error, when the device did not take it whole; a signal
// that ends the program cuts it short too (lirc_send.cpp).
bool send(const uint8_t* samples, uint64_t count, double sample_ns);

}  // namespace lirc
