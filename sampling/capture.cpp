#include "sampling/capture.h"

#include "platform/signals.h"
#include "sampling/sample_buffer.h"

const char* const NO_SIGNAL_MESSAGE = "ERROR!  No signal from the receiver!\n\n";

void report_port_unavailable(std::FILE* stream) {
    std::fprintf(stream, "ERROR!  Unable to use %s!\n\n", platform_ops().device_name);
}

namespace {

constexpr uint32_t RECEIVER_SHIFT = 4;
static_assert(RECEIVER_BIT == 1u << RECEIVER_SHIFT, "the capture loop shifts the receiver bit");

bool receiver_lit(uint16_t status_port) { return (port_read(status_port) & RECEIVER_BIT) == 0; }

// Reads the status register until the receiver shows `light` (true: lit,
// false: dark). False when CAPTURE_WAIT_READS reads went by without it, or
// as soon as a signal that ends the program is pending (the span holds it
// back): it is looked for every CAPTURE_SIGNAL_CHECK_READS reads.
bool wait_for_receiver(uint16_t status_port, bool light) {
    for (uint32_t reads = 1; reads <= CAPTURE_WAIT_READS; ++reads) {
        if (receiver_lit(status_port) == light) return true;
        if (reads % CAPTURE_SIGNAL_CHECK_READS == 0 && ending_signal_pending()) return false;
    }
    return false;
}

}  // namespace

CaptureResult capture_samples(uint8_t* buffer, uint16_t& length) {
    length = 0;
    // lpt_port is read afresh on every call: 1 is the first port, any other
    // value the second.
    const bool first_port = lpt_port == 1;
    const uint16_t data_port = first_port ? LPT1_DATA : LPT2_DATA;
    const uint16_t status_port = first_port ? LPT1_STATUS : LPT2_STATUS;
    if (!port_claim(data_port, PortUse::receive)) return CaptureResult::port_unavailable;

    bool seen = false;
    {
        // Masked from before D1 goes high until after it goes low again: the
        // waits, the window and the closing write.
        MaskedSpan masked;
        port_write(data_port, CAPTURE_LINE);
        // Dark first, then the first light; the read that sees the light is
        // not stored.
        seen = wait_for_receiver(status_port, false) && wait_for_receiver(status_port, true);
        if (seen) {
            // The window is always 240,000 samples, one status read each.
            // Per sample one read, one AND, one shift and the count, as the
            // transmit loop does: each read's receiver bit (1 for dark) is
            // shifted in at RECEIVER_SHIFT, so that the eight reads of a byte
            // sit in bits 11 down to 4, the first highest; light is their
            // complement.
            for (uint16_t index = 0; index < SAMPLE_BUFFER_SIZE; ++index) {
                uint32_t dark = 0;
                for (uint32_t sample = 0; sample < 8; ++sample) {
                    dark = (dark << 1) | (port_read(status_port) & RECEIVER_BIT);
                }
                buffer[index] = static_cast<uint8_t>(~(dark >> RECEIVER_SHIFT));
            }
        }
        port_write(data_port, 0);
    }
    if (!seen) return CaptureResult::no_signal;

    // Deliberately the index of the last non-zero byte among 1 to 29999, not
    // one past it: stored files and the text decoder rely on this length.
    uint16_t index = MAX_PLAY_BYTES;
    while (index > 0 && buffer[index] == 0) --index;
    length = index;
    return CaptureResult::captured;
}
