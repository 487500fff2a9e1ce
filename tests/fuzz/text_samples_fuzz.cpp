// A text sample file as anyone may have edited or downloaded it, read and
// then synthesized at a speed drawn from the input. Input: four bytes of
// cpu_speed (little-endian, signed), then the file.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sampling/sample_buffer.h"
#include "tests/fuzz/fuzz_support.h"
#include "textsamples/pulse_table.h"
#include "textsamples/synthesis.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t speed = take_speed(data, size);
    PulseTable table;
    {
        MemoryFile file(data, size);
        read_pulse_table(file.get(), table);
    }
    fuzz_check(table.count < PULSE_TABLE_CAPACITY, "the table keeps room for its terminating 0");
    fuzz_check(table.durations[table.count] == 0, "the table ends in 0");

    // Exactly the bytes the flows fill, on the heap, so that a write past the
    // preset length is caught at once.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[MAX_PLAY_BYTES]);
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(table.durations, table.carrier, speed, buffer.get(), length);
    fuzz_check(length <= MAX_PLAY_BYTES, "the gated signal fits the preset length");
    return 0;
}
