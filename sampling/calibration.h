// Speed calibration against channel 0 of the interval timer, and the
// sample-rate model that turns the figure into samples per microsecond.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Channel 0, low byte then high byte, mode 2, binary.
constexpr uint8_t PIT_ARM_MODE2 = 0x34;
// Latch channel 0's count for reading.
constexpr uint8_t PIT_LATCH0 = 0x00;

constexpr int CALIBRATION_PASSES = 16;
constexpr int CALIBRATION_BYTES = 100;
// Microseconds per timer tick as the model takes it (not the nominal
// 1/1,193,182 s).
constexpr float PIT_TICK_USEC = 0.8381f;

// A pause between two accesses to the timer's ports: stores `value` in a
// volatile dummy word.
void io_delay(uint16_t value);
// Programs channel 0 for mode 2 from a full count.
void pit_start();
// Ticks since the last pit_start(), 0 to 65535.
uint32_t pit_elapsed();
// Ticks that 16 passes of 800 transmit-loop writes took, 0 to 1,048,560.
int32_t measure_cpu_speed();
// Samples per microsecond at `speed`, rounded once to single precision.
float samples_per_usec(uint32_t speed);
