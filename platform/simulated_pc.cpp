#include "platform/simulated_pc.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend_table.h"
#include "platform/host_files.h"
#include "platform/interval_timer.h"
#include "platform/platform.h"
#include "platform/port_trace.h"
#include "platform/remote_cursor.h"
#include "platform/signals.h"
#include "platform/virtual_time.h"

namespace {

using namespace sim;

// The ports the simulated PC answers are platform.h's: the two parallel
// ports and the interval timer.

// Status register: bit 4 is the receiver (0 = light); every other bit reads 1.
constexpr uint8_t STATUS_LIGHT = 0xEF;
constexpr uint8_t STATUS_DARK = 0xFF;
constexpr uint8_t FLOATING_BUS = 0xFF;  // a port nothing answers
constexpr uint8_t CAPTURE_LINE_BIT = 0x02;
constexpr uint8_t EMITTER_BIT = 0x01;

// The longest transmission the program makes is 29999 bytes; room for it
// is taken once, so that no sample write allocates.
constexpr size_t EMITTER_RESERVE_BYTES = 32768;

enum class Receiver { dark, bits, remote };

// Everything the simulated PC holds, the fields of the sampling loops first.
struct SimulatedPc {
    Femtoseconds now = 0;
    Femtoseconds access = 0;

    Receiver receiver = Receiver::dark;
    const uint8_t* bits = nullptr;  // receiver bits, bit 7 of byte 0 first
    uint64_t bit_count = 0;
    uint64_t bit_index = 0;  // status reads since the capture start
    RemoteCursor cursor;

    uint8_t data[2] = {0, 0};     // data registers of LPT1 and LPT2
    uint8_t control[2] = {0, 0};  // control registers

    bool masked = false;
    sigset_t signals_before_mask{};  // the thread's signal mask outside the span
    // A transmission is being gathered: masked, with an emitter file or a
    // peripheral that sends.
    bool collecting = false;
    // The peripheral took the last span's transmission whole.
    bool sent = true;
    // No timer or status access since the mask.
    bool span_clean = false;
    uint8_t pending_bits = 0;  // the emitter byte being filled, earliest bit highest
    unsigned pending_count = 0;
    std::vector<uint8_t> emitted;  // whole bytes of the span

    IntervalTimer timer;

    SimulatedPcConfig config;
    SimulatedPeripheral peripheral{};
    std::vector<uint32_t> received;      // a peripheral's signal, microseconds
    std::vector<uint64_t> segment_ends;  // femtoseconds after a capture start
    std::FILE* emitter = nullptr;
    Trace trace;
    PlatformOps previous{};
    bool running = false;
};

SimulatedPc pc;

// Segment ends after a capture start: the lead-in, then every duration.
void set_segment_ends(const std::vector<uint32_t>& durations_us) {
    pc.segment_ends.clear();
    // Held at 0 to 1e9 microseconds, so that it stays a 64-bit count.
    const double leadin_us = std::fmin(std::fmax(pc.config.leadin_us, 0.0), 1e9);
    uint64_t end = static_cast<uint64_t>(std::llround(leadin_us * FS_PER_US));
    pc.segment_ends.push_back(end);
    // A duration of up to 2^32 us is up to 4.3e18 fs: the signal is cut
    // where an end would pass 2^64 fs (5.1 hours after the capture start),
    // and is dark from there on, as after its last entry.
    for (const uint32_t duration : durations_us) {
        const uint64_t span = static_cast<uint64_t>(duration) * FS_PER_US;
        if (span > UINT64_MAX - end) break;
        end += span;
        pc.segment_ends.push_back(end);
    }
}

// A capture start on a peripheral: what its receiver takes in now is played
// on the virtual clock as a remote would be.
void start_peripheral_capture(Femtoseconds t) {
    pc.received.clear();
    uint32_t carrier_hz = 0;
    if (!pc.peripheral.receive(carrier_hz, pc.received)) {
        pc.receiver = Receiver::dark;
        return;
    }
    set_segment_ends(pc.received);
    pc.receiver = Receiver::remote;
    pc.cursor.reset(&pc.segment_ends, carrier_hz, t);
}

// A capture start: the remote begins its press, the bit stream restarts.
__attribute__((noinline)) void start_capture(Femtoseconds t) {
    if (pc.peripheral.receive != nullptr) {
        start_peripheral_capture(t);
    } else if (pc.config.source == ReceiverSource::bits) {
        pc.receiver = Receiver::bits;
        pc.bit_index = 0;
    } else {
        pc.receiver = Receiver::remote;
        pc.cursor.reset(&pc.segment_ends, pc.config.remote.carrier_hz, t);
    }
}

inline bool receiver_lit(Femtoseconds t) {
    switch (pc.receiver) {
        case Receiver::bits: {
            const uint64_t k = pc.bit_index++;
            return k < pc.bit_count && ((pc.bits[k >> 3] >> (7 - (k & 7))) & 1) != 0;
        }
        case Receiver::remote: return pc.cursor.light_at(t);
        case Receiver::dark: break;
    }
    return false;
}

// A whole emitter byte of the transmission being gathered.
__attribute__((noinline)) void keep_emitter_byte() {
    pc.emitted.push_back(pc.pending_bits);
    pc.pending_bits = 0;
    pc.pending_count = 0;
}

inline void write_data(unsigned index, uint8_t value, Femtoseconds t) {
    const uint8_t before = pc.data[index];
    pc.data[index] = value;
    if (__builtin_expect((value & ~before & CAPTURE_LINE_BIT) != 0, 0)) start_capture(t);
    if (pc.collecting) {
        pc.pending_bits = static_cast<uint8_t>((pc.pending_bits << 1) | (value & EMITTER_BIT));
        if (++pc.pending_count == 8) keep_emitter_byte();
    }
}

// Every port but the status registers: the timer, the data and control
// registers read back, and ports nothing answers.
__attribute__((noinline)) uint8_t read_other_port(uint16_t port, Femtoseconds t) {
    switch (port) {
        case PIT_CHANNEL0: pc.span_clean = false; return pc.timer.read_count(to_ns(t));
        case PIT_CHANNEL0 + 1:
        case PIT_CHANNEL0 + 2:
        case PIT_CONTROL: pc.span_clean = false; return FLOATING_BUS;
        case LPT1_BASE: return pc.data[0];
        case LPT2_BASE: return pc.data[1];
        case LPT1_BASE + 2: return pc.control[0];
        case LPT2_BASE + 2: return pc.control[1];
        default: return FLOATING_BUS;
    }
}

// The status read is the capture loop's one access per sample: kept short
// enough to need no stack frame, like the data write of a transmission.
uint8_t sim_read(uint16_t port) {
    const Femtoseconds t = pc.now;
    pc.now += pc.access;
    if (__builtin_expect(port == LPT1_BASE + 1 || port == LPT2_BASE + 1, 1)) {
        pc.span_clean = false;
        // Without a branch on the level, which changes every few reads.
        const unsigned lit = receiver_lit(t) ? 1u : 0u;
        return static_cast<uint8_t>(STATUS_DARK ^ (lit * (STATUS_DARK ^ STATUS_LIGHT)));
    }
    return read_other_port(port, t);
}

// Every port but the data registers: the timer, the control registers, and
// ports nothing answers.
__attribute__((noinline)) void write_other_port(uint16_t port, uint8_t value, Femtoseconds t) {
    switch (port) {
        case PIT_CONTROL:
            pc.span_clean = false;
            pc.timer.write_control(value, to_ns(t));
            break;
        case PIT_CHANNEL0:
            pc.span_clean = false;
            pc.timer.write_count(value, to_ns(t));
            break;
        case PIT_CHANNEL0 + 1:
        case PIT_CHANNEL0 + 2: pc.span_clean = false; break;
        // The status registers take no value, but a write is still an
        // access to them, and no transmission touches them.
        case LPT1_BASE + 1:
        case LPT2_BASE + 1: pc.span_clean = false; break;
        case LPT1_BASE + 2: pc.control[0] = value; break;
        case LPT2_BASE + 2: pc.control[1] = value; break;
        default: break;  // nothing listens
    }
}

// The data write is the transmit loop's one access per sample: kept short
// enough to need no stack frame, like the status read of a capture.
void sim_write(uint16_t port, uint8_t value) {
    const Femtoseconds t = pc.now;
    pc.now += pc.access;
    if (__builtin_expect(port == LPT1_BASE || port == LPT2_BASE, 1)) {
        write_data(port == LPT1_BASE ? 0 : 1, value, t);
        return;
    }
    write_other_port(port, value, t);
}

[[noreturn]] void masking_fault(const char* what) {
    pc.trace.flush(false);
    std::fprintf(stderr, "quivox: %s: a fault of the program, aborting\n", what);
    std::abort();
}

// Like the ppdev backend, the span blocks every signal: one that comes
// during a capture or a transmission takes effect when the span ends.
void sim_mask() {
    sigset_t before;
    block_signals_for_span(before);
    if (pc.trace.is_open()) pc.trace.record(Trace::mask, 0, 0);
    if (pc.masked) masking_fault("mask_interrupts while interrupts are already masked");
    pc.signals_before_mask = before;
    pc.masked = true;
    pc.span_clean = true;
    pc.collecting = pc.emitter != nullptr || pc.peripheral.send != nullptr;
    pc.sent = true;
    pc.emitted.clear();
    pc.pending_bits = 0;
    pc.pending_count = 0;
}

void append_transmission() {
    uint64_t samples = static_cast<uint64_t>(pc.emitted.size()) * 8;
    if (pc.pending_count != 0) {
        // A last byte of fewer than 8 writes keeps them in its high bits.
        pc.emitted.push_back(static_cast<uint8_t>(pc.pending_bits << (8 - pc.pending_count)));
        samples += pc.pending_count;
        pc.pending_count = 0;
    }
    if (pc.emitted.empty()) return;
    if (pc.peripheral.send != nullptr) {
        pc.sent = pc.peripheral.send(pc.emitted.data(), samples, to_ns(pc.access));
    }
    if (pc.emitter == nullptr) {
        pc.emitted.clear();
        return;
    }
    const size_t written = std::fwrite(pc.emitted.data(), 1, pc.emitted.size(), pc.emitter);
    if (std::fflush(pc.emitter) != 0 || written != pc.emitted.size()) {
        std::fprintf(stderr, "quivox: cannot write the emitter file \"%s\": %s\n",
                     pc.config.emitter_path.c_str(), std::strerror(errno));
    }
    pc.emitted.clear();
}

void sim_unmask() {
    if (!pc.masked) {
        {
            SignalsHeld held;
            if (pc.trace.is_open()) pc.trace.record(Trace::unmask, 0, 0);
        }
        masking_fault("unmask_interrupts while interrupts are not masked");
    }
    if (pc.trace.is_open()) pc.trace.record(Trace::unmask, 0, 0);
    pc.masked = false;
    if (pc.collecting && pc.span_clean) append_transmission();
    pc.collecting = false;
    // Last: a signal that came during the span is handled now, with the
    // emitter file and the trace complete up to here.
    unblock_signals_after_span(pc.signals_before_mask);
}

bool sim_claim(uint16_t data_port, PortUse use) {
    return pc.peripheral.claim == nullptr || pc.peripheral.claim(data_port, use);
}

bool sim_sent() { return pc.sent; }

// Outside a masked span the signals are held for the record.
__attribute__((noinline)) uint8_t traced_read_unmasked(uint16_t port) {
    SignalsHeld held;
    const uint8_t value = sim_read(port);
    pc.trace.record(Trace::in, port, value);
    return value;
}

__attribute__((noinline)) void traced_write_unmasked(uint16_t port, uint8_t value) {
    SignalsHeld held;
    pc.trace.record(Trace::out, port, value);
    sim_write(port, value);
}

uint8_t traced_read(uint16_t port) {
    if (__builtin_expect(!pc.masked, 0)) return traced_read_unmasked(port);
    const uint8_t value = sim_read(port);
    pc.trace.record(Trace::in, port, value);
    return value;
}

void traced_write(uint16_t port, uint8_t value) {
    if (__builtin_expect(!pc.masked, 0)) return traced_write_unmasked(port, value);
    pc.trace.record(Trace::out, port, value);
    sim_write(port, value);
}

// Before the program ends by a signal: the trace as complete as at an exit.
// (The emitter file is complete after every span.)
void complete_trace_for_signal() { pc.trace.flush(true); }
const SignalCleanup trace_cleanup = {complete_trace_for_signal, nullptr, nullptr};

const PlatformOps untraced_ops = {sim_read, sim_write, sim_mask, sim_unmask, sim_claim, sim_sent};
const PlatformOps traced_ops = {traced_read, traced_write, sim_mask,
                                sim_unmask,  sim_claim,    sim_sent};

void reset_state() {
    pc.now = 0;
    pc.receiver = Receiver::dark;
    pc.bit_index = 0;
    pc.data[0] = pc.data[1] = 0;
    pc.control[0] = pc.control[1] = 0;
    pc.masked = false;
    pc.collecting = false;
    pc.sent = true;
    pc.span_clean = false;
    pc.pending_bits = 0;
    pc.pending_count = 0;
    pc.emitted.clear();
    pc.timer = IntervalTimer();
}

}  // namespace

RemoteSignal builtin_remote_signal() {
    // NEC: a 9000 us leader mark and 4500 us space, then address, inverted
    // address, command and inverted command, 8 bits each, least significant
    // bit first; each bit a 560 us mark and a 560 us (0) or 1690 us (1)
    // space; a closing 560 us mark.
    RemoteSignal signal;
    signal.carrier_hz = 38000;
    signal.durations_us = {9000, 4500};
    const uint8_t frame[4] = {BUILTIN_REMOTE_ADDRESS, static_cast<uint8_t>(~BUILTIN_REMOTE_ADDRESS),
                              BUILTIN_REMOTE_COMMAND,
                              static_cast<uint8_t>(~BUILTIN_REMOTE_COMMAND)};
    for (const uint8_t byte : frame) {
        for (int bit = 0; bit < 8; ++bit) {
            signal.durations_us.push_back(560);
            signal.durations_us.push_back(((byte >> bit) & 1) != 0 ? 1690 : 560);
        }
    }
    signal.durations_us.push_back(560);
    return signal;
}

bool start_simulated_pc(const SimulatedPcConfig& config, const SimulatedPeripheral* peripheral) {
    stop_simulated_pc();
    const double access_fs = std::round(config.access_ns * static_cast<double>(FS_PER_NS));
    // At most one second a port access keeps every sum far inside 128 bits.
    if (!(access_fs >= 1 && access_fs <= static_cast<double>(FS_PER_S))) {
        std::fprintf(stderr,
                     "quivox: the simulated PC needs an access time from 0.000001 to "
                     "1000000000 nanoseconds, not %g\n",
                     config.access_ns);
        return false;
    }
    std::FILE* emitter = nullptr;
    if (!config.emitter_path.empty()) {
        emitter = open_for_appending(config.emitter_path.c_str());
        if (emitter == nullptr) {
            std::fprintf(stderr, "quivox: cannot open the emitter file \"%s\": %s\n",
                         config.emitter_path.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (!config.trace_path.empty() && !pc.trace.open(config.trace_path)) {
        std::fprintf(stderr, "quivox: cannot open the trace file \"%s\": %s\n",
                     config.trace_path.c_str(), std::strerror(errno));
        if (emitter != nullptr) std::fclose(emitter);
        return false;
    }

    pc.config = config;
    pc.emitter = emitter;
    pc.access = static_cast<Femtoseconds>(access_fs);
    pc.bits = pc.config.receiver_bits.data();
    pc.bit_count = static_cast<uint64_t>(pc.config.receiver_bits.size()) * 8;
    pc.emitted.reserve(EMITTER_RESERVE_BYTES);

    pc.peripheral = peripheral != nullptr ? *peripheral : SimulatedPeripheral{};
    set_segment_ends(pc.config.remote.durations_us);

    reset_state();
    pc.previous = platform_ops();
    PlatformOps ops = pc.trace.is_open() ? traced_ops : untraced_ops;
    if (pc.peripheral.device_name != nullptr) ops.device_name = pc.peripheral.device_name;
    install_platform_ops(ops);
    if (pc.trace.is_open()) add_signal_cleanup(&trace_cleanup);
    pc.running = true;
    return true;
}

void stop_simulated_pc() {
    if (!pc.running) return;
    pc.running = false;
    {
        SignalsHeld held;
        pc.trace.close();
        remove_signal_cleanup(&trace_cleanup);
    }
    if (pc.emitter != nullptr) {
        std::fclose(pc.emitter);
        pc.emitter = nullptr;
    }
    pc.collecting = false;
    pc.peripheral = SimulatedPeripheral{};
    install_platform_ops(pc.previous);
}

double simulated_pc_now_ns() { return to_ns(pc.now); }
