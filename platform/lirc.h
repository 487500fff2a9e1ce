// Any Linux IR device (/dev/lircN) behind an emulated parallel port on the
// simulated PC's virtual clock.
//
// Both LPT1 and LPT2 lead to the one device. The interval timer, the trace
// and the emitter file are the simulated PC's, so the speed measurement and
// every conversion between samples and microseconds come out as they do
// there. A capture start (D1 raised) takes one signal from the device in
// LIRC_MODE_MODE2, waiting in real time for it, and the capture's status
// reads then see it on the virtual clock as the simulated remote would be
// seen: the lead-in dark, each pulse a square wave at the carrier, each space
// dark. A transmission's emitter samples are turned back into pulses and
// spaces, and written in LIRC_MODE_PULSE with the carrier and duty cycle
// measured from them.
#pragma once

#include "platform/lirc_system.h"
#include "platform/simulated_pc.h"

// Installs the lirc backend over the simulated PC set up by `simulated`
// (access time, lead-in, trace and emitter files; its receiver settings are
// not used). The device is opened on the first claim. Returns false (with
// one line on standard error) if it cannot start.
bool start_lirc(const LircConfig& config, const SimulatedPcConfig& simulated);
// The same over another implementation of the kernel's calls.
bool start_lirc_with(const LircConfig& config, const SimulatedPcConfig& simulated,
                     const LircSystem& system);
// Completes the simulated PC's files and closes the device. Safe to call more
// than once.
void stop_lirc();
