#include "sampling/calibration.h"

#include "platform/platform.h"
#include "sampling/capture.h"

namespace {
// Written by io_delay and read by nothing: the store exists for its time.
volatile uint16_t io_delay_word = 0;
}  // namespace

// Kept out of line so that every pause is a real call and a real store.
__attribute__((noinline)) void io_delay(uint16_t value) { io_delay_word = value; }

void pit_start() {
    port_write(PIT_CONTROL, PIT_ARM_MODE2);
    io_delay(1);
    port_write(PIT_CHANNEL0, 0);  // low byte of the count
    io_delay(1);
    // High byte: a count of 0 stands for 65536, and counting starts here.
    port_write(PIT_CHANNEL0, 0);
}

uint32_t pit_elapsed() {
    port_write(PIT_CONTROL, PIT_LATCH0);
    const uint8_t low = port_read(PIT_CHANNEL0);
    io_delay(1);
    const uint8_t high = port_read(PIT_CHANNEL0);
    const uint16_t count = static_cast<uint16_t>(low | (high << 8));
    // Ticks counted down from 65536: the 16-bit two's complement of the
    // count. A pass of 65536 ticks or more wraps.
    return static_cast<uint16_t>(-count);
}

int32_t measure_cpu_speed() {
    // All zero, so the emitter stays dark.
    uint8_t block[CALIBRATION_BYTES] = {};
    // The block's address escapes here, so the compiler cannot assume its
    // bytes are zero: each write then tests a byte against the mask, as a
    // transmission does.
    asm volatile("" : : "r"(block) : "memory");
    uint32_t sum = 0;
    {
        MaskedSpan masked;
        for (int pass = 0; pass < CALIBRATION_PASSES; ++pass) {
            pit_start();
            // Always the first port, whatever lpt_port selects.
            send_sample_bytes(LPT1_DATA, block, CALIBRATION_BYTES);
            sum += pit_elapsed();  // at most 16 x 65535
        }
    }
    return static_cast<int32_t>(sum);
}

float samples_per_usec(uint32_t speed) {
    // Timer ticks per pass (the mean of 16), microseconds per pass at
    // PIT_TICK_USEC each, and the pass's 800 samples over that; in extended
    // precision, rounded once to single precision.
    const long double ticks_per_pass = static_cast<long double>(speed) * 0.0625L;
    const long double usec_per_pass = ticks_per_pass * static_cast<long double>(PIT_TICK_USEC);
    return static_cast<float>(800.0L / usec_per_pass);
}
