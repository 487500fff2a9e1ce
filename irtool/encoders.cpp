#include "irtool/encoders.h"

#include <algorithm>
#include <numeric>

#include "irtool/protocol_timings.h"

namespace {

uint8_t byte_of(uint32_t value, int index) { return static_cast<uint8_t>(value >> (8 * index)); }

std::vector<uint32_t> pulse_distance(const PulseDistanceTiming& t, uint64_t data, bool header) {
    std::vector<uint32_t> runs;
    if (header) runs = {t.header_mark, t.header_space};
    for (int bit = 0; bit < t.bits; ++bit) {
        runs.push_back(t.bit_mark);
        runs.push_back((data >> bit) & 1 ? t.one_space : t.zero_space);
    }
    runs.push_back(t.bit_mark);
    return runs;
}

// Bi-phase levels (1 = light), one per `unit`, into runs: leading and
// trailing dark is not part of the frame.
std::vector<uint32_t> levels_to_runs(const std::vector<uint8_t>& levels, uint32_t unit) {
    std::vector<uint32_t> runs;
    size_t i = 0;
    while (i < levels.size() && levels[i] == 0) ++i;
    size_t end = levels.size();
    while (end > i && levels[end - 1] == 0) --end;
    for (; i < end;) {
        size_t j = i;
        while (j < end && levels[j] == levels[i]) ++j;
        runs.push_back(static_cast<uint32_t>(j - i) * unit);
        i = j;
    }
    return runs;
}

// Appends `count` bits of `value`, most significant first, as bi-phase halves.
void push_biphase(std::vector<uint8_t>& levels, uint32_t value, int count, bool one_is_light_first,
                  int halves_per_level = 1) {
    for (int bit = count - 1; bit >= 0; --bit) {
        const bool one = (value >> bit) & 1;
        const uint8_t first = one == one_is_light_first ? 1 : 0;
        for (int k = 0; k < halves_per_level; ++k) levels.push_back(first);
        for (int k = 0; k < halves_per_level; ++k) levels.push_back(first ^ 1);
    }
}

std::vector<uint32_t> encode_rc5(const FrameFields& f) {
    std::vector<uint8_t> halves;
    const uint32_t command = f.command & 0x7F;
    const uint32_t field_bit = (command >> 6) ^ 1;  // the second start bit, cleared for 64..127
    const uint32_t word = (1u << 13) | (field_bit << 12) | (uint32_t(f.toggle & 1) << 11) |
                          ((f.address & 0x1F) << 6) | (command & 0x3F);
    push_biphase(halves, word, RC5_BITS, false);
    return levels_to_runs(halves, RC5_HALF_BIT);
}

std::vector<uint32_t> encode_rc6(const FrameFields& f) {
    std::vector<uint8_t> units;
    push_biphase(units, 1, 1, true);                          // start bit
    push_biphase(units, 0, 3, true);                          // mode 0
    push_biphase(units, uint32_t(f.toggle & 1), 1, true, 2);  // toggle, double width
    push_biphase(units, ((f.address & 0xFF) << 8) | (f.command & 0xFF), 16, true);
    std::vector<uint32_t> runs{RC6_LEADER_MARK, RC6_LEADER_SPACE};
    // The start bit begins light, so the leader's space never merges with it.
    for (uint32_t run : levels_to_runs(units, RC6_UNIT)) runs.push_back(run);
    return runs;
}

std::vector<uint32_t> encode_sony(const FrameFields& f) {
    const int bits = f.bits == 15 || f.bits == 20 ? f.bits : 12;
    uint32_t data = f.command & 0x7F;
    if (bits == 15) {
        data |= (f.address & 0xFF) << 7;
    } else {
        data |= (f.address & 0x1F) << 7;
        if (bits == 20) data |= (f.extra & 0xFF) << 12;
    }
    std::vector<uint32_t> runs{SONY_HEADER_MARK};
    for (int bit = 0; bit < bits; ++bit) {
        runs.push_back(SONY_SPACE);
        runs.push_back((data >> bit) & 1 ? SONY_ONE_MARK : SONY_ZERO_MARK);
    }
    return runs;
}

}  // namespace

std::vector<uint32_t> encode_frame(const FrameFields& f) {
    switch (f.protocol) {
        case Protocol::nec: {
            if (f.repeat) return {NEC_TIMING.header_mark, NEC_REPEAT_SPACE, NEC_TIMING.bit_mark};
            const uint8_t low = byte_of(f.address, 0);
            const uint8_t high = f.extended ? byte_of(f.address, 1) : uint8_t(~low);
            const uint8_t command = byte_of(f.command, 0);
            const uint32_t data = low | (uint32_t(high) << 8) | (uint32_t(command) << 16) |
                                  (uint32_t(uint8_t(~command)) << 24);
            return pulse_distance(NEC_TIMING, data, true);
        }
        case Protocol::samsung: {
            const uint8_t low = byte_of(f.address, 0);
            const uint8_t high = f.extended ? byte_of(f.address, 1) : low;
            const uint8_t command = byte_of(f.command, 0);
            const uint32_t data = low | (uint32_t(high) << 8) | (uint32_t(command) << 16) |
                                  (uint32_t(uint8_t(~command)) << 24);
            return pulse_distance(SAMSUNG_TIMING, data, true);
        }
        case Protocol::jvc:
            return pulse_distance(JVC_TIMING, (f.address & 0xFF) | ((f.command & 0xFF) << 8),
                                  !f.repeat);
        case Protocol::panasonic: {
            const uint16_t v = f.vendor;
            const uint8_t vendor_parity = ((v >> 12) ^ (v >> 8) ^ (v >> 4) ^ v) & 0x0F;
            const uint8_t b2 = static_cast<uint8_t>(vendor_parity | ((f.address & 0x0F) << 4));
            const uint8_t b3 = static_cast<uint8_t>(f.address >> 4);
            const uint8_t b4 = byte_of(f.command, 0);
            const uint8_t b5 = b2 ^ b3 ^ b4;
            const uint64_t data = uint64_t(v) | (uint64_t(b2) << 16) | (uint64_t(b3) << 24) |
                                  (uint64_t(b4) << 32) | (uint64_t(b5) << 40);
            return pulse_distance(PANASONIC_TIMING, data, true);
        }
        case Protocol::sony: return encode_sony(f);
        case Protocol::rc5: return encode_rc5(f);
        case Protocol::rc6: return encode_rc6(f);
    }
    return {};
}

void append_runs(IrSignal& signal, const std::vector<uint32_t>& runs, uint32_t gap_us) {
    if (runs.empty()) return;
    if (!signal.durations_us.empty()) signal.durations_us.push_back(gap_us);
    signal.durations_us.insert(signal.durations_us.end(), runs.begin(), runs.end());
}

IrSignal encode_signal(const std::vector<FrameFields>& frames) {
    IrSignal signal;
    if (frames.empty()) return signal;
    signal.carrier_hz = nominal_carrier_hz(frames.front().protocol);
    uint64_t previous_length = 0;
    for (const FrameFields& f : frames) {
        const std::vector<uint32_t> runs = encode_frame(f);
        const uint64_t period = nominal_frame_period_us(f.protocol);
        const uint32_t gap = static_cast<uint32_t>(
            std::max<uint64_t>(10000, period > previous_length ? period - previous_length : 0));
        append_runs(signal, runs, gap);
        previous_length = std::accumulate(runs.begin(), runs.end(), uint64_t{0});
    }
    return signal;
}
