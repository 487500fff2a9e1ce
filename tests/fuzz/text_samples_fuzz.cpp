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
    fuzz_check(table.count <= MAX_PULSE_DURATIONS, "the table keeps at most its bound");
    fuzz_check(
        table.durations.size() == table.count + size_t{1} && table.durations[table.count] == 0,
        "the table ends in 0");

    // Exactly the bytes the flows fill, on the heap, so that a write past the
    // preset length is caught at once.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[MAX_PLAY_BYTES]);
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(table.durations.data(), table.carrier, speed, buffer.get(), length);
    fuzz_check(length <= MAX_PLAY_BYTES, "the gated signal fits the preset length");
    // Every entry is played until the buffer is full: the length is what the
    // whole table takes, or the whole buffer.
    const uint64_t wanted = gated_bytes(table.durations.data(), speed);
    fuzz_check(length == (wanted < MAX_PLAY_BYTES ? wanted : MAX_PLAY_BYTES),
               "the gating plays every entry until the buffer is full");
    return 0;
}
