#include "sampling/transmit.h"

#include "sampling/sample_buffer.h"

bool transmit_samples(const uint8_t* buffer, uint16_t count) {
    const uint16_t data_port = lpt_port == 1 ? LPT1_DATA : LPT2_DATA;
    if (!port_claim(data_port, PortUse::send)) return false;
    {
        MaskedSpan masked;
        send_sample_bytes(data_port, buffer, count);
    }
    // The emitter goes dark after interrupts are serviced again.
    port_write(data_port, 0);
    return transmission_sent();
}
