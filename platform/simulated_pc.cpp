#include "platform/simulated_pc.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/interval_timer.h"

namespace {

// Virtual time and durations in femtoseconds, 128 bits that never wrap. The
// access time, the lead-in and the remote's durations are whole numbers of
// them; the carrier's edges are placed by exact integer arithmetic.
__extension__ typedef unsigned __int128 Femtoseconds;
constexpr Femtoseconds NEVER = ~static_cast<Femtoseconds>(0);
constexpr uint64_t FS_PER_NS = 1000000;
constexpr uint64_t FS_PER_US = 1000000000;
constexpr uint64_t FS_PER_S = 1000000000000000;

// The ports the simulated PC answers.
constexpr uint16_t PIT_CHANNEL0_PORT = 0x40;
constexpr uint16_t PIT_CONTROL_PORT = 0x43;
constexpr uint16_t LPT1_BASE = 0x378;  // data; status and control follow
constexpr uint16_t LPT2_BASE = 0x278;

// Status register: bit 4 is the receiver (0 = light); every other bit reads 1.
constexpr uint8_t STATUS_LIGHT = 0xEF;
constexpr uint8_t STATUS_DARK = 0xFF;
constexpr uint8_t FLOATING_BUS = 0xFF;  // a port nothing answers
constexpr uint8_t CAPTURE_LINE_BIT = 0x02;
constexpr uint8_t EMITTER_BIT = 0x01;

// The longest transmission the program makes is 29999 bytes; room for it
// is taken once, so that no sample write allocates.
constexpr size_t EMITTER_RESERVE_BYTES = 32768;
constexpr size_t TRACE_BUFFER_BYTES = 1 << 20;

double to_ns(Femtoseconds t) { return static_cast<double>(t) / static_cast<double>(FS_PER_NS); }

// Where a simulated remote's signal stands at the time of a status read.
// Virtual time only moves forward, so the cursor only walks forward through
// the segments (the lead-in, then marks and spaces) and through the half
// periods of the carrier within a mark.
class RemoteCursor {
public:
    // `ends` holds each segment's end, in femtoseconds after the capture
    // start: the dark lead-in first, then mark, space, mark, ... .
    void reset(const std::vector<uint64_t>* ends, uint32_t carrier_hz, Femtoseconds start) {
        ends_ = ends;
        start_ = start;
        double_carrier_ = 2 * static_cast<uint64_t>(carrier_hz);
        if (double_carrier_ != 0) {
            half_whole_ = FS_PER_S / double_carrier_;
            half_rest_ = FS_PER_S % double_carrier_;
        }
        segment_ = 0;
        in_mark_ = false;
        light_ = false;
        segment_end_ = ends_->empty() ? NEVER : start_ + (*ends_)[0];
        next_edge_ = NEVER;
        next_event_ = segment_end_;
    }

    // The fast path of every status read: one comparison against the next
    // segment end or carrier edge, whichever comes first. The walk to it
    // stays out of line, as a tail call, so that the fast path needs no
    // stack frame.
    bool light_at(Femtoseconds t) {
        if (__builtin_expect(t >= next_event_, 0)) return advance_to(t);
        return light_;
    }

private:
    __attribute__((noinline)) bool advance_to(Femtoseconds t) {
        if (t >= segment_end_) enter_segment_at(t);
        if (t >= next_edge_) follow_carrier_to(t);
        next_event_ = segment_end_ < next_edge_ ? segment_end_ : next_edge_;
        return light_;
    }

    void enter_segment_at(Femtoseconds t) {
        while (t >= segment_end_) {
            const Femtoseconds segment_start = segment_end_;
            ++segment_;
            if (segment_ >= ends_->size()) {
                // Dark after the last entry.
                in_mark_ = false;
                light_ = false;
                segment_end_ = NEVER;
                next_edge_ = NEVER;
                return;
            }
            segment_end_ = start_ + (*ends_)[segment_];
            // Segment 0 is the lead-in, so the marks are the odd segments.
            in_mark_ = (segment_ % 2) == 1;
            if (in_mark_) {
                start_mark(segment_start);
            } else {
                light_ = false;
                next_edge_ = NEVER;
            }
        }
    }

    // A mark starts with a light half period.
    void start_mark(Femtoseconds mark_start) {
        mark_start_ = mark_start;
        light_ = true;
        half_period_ = 0;
        if (double_carrier_ == 0) {
            next_edge_ = NEVER;  // no carrier: steady light
            return;
        }
        set_next_edge(1);
    }

    // Edge j of a mark, where half period j begins, lies at
    // ceil(j * 1e15 / (2 * carrier)) femtoseconds after the mark's start: the
    // first whole femtosecond at or past it. Kept as that offset and the
    // remainder offset * 2 * carrier - j * 1e15, in [0, 2 * carrier).
    void set_next_edge(uint64_t j) {
        const Femtoseconds numerator = static_cast<Femtoseconds>(j) * FS_PER_S;
        const Femtoseconds offset = (numerator + double_carrier_ - 1) / double_carrier_;
        edge_offset_ = offset;
        edge_rest_ = static_cast<uint64_t>(offset * double_carrier_ - numerator);
        next_edge_ = mark_start_ + edge_offset_;
    }

    void follow_carrier_to(Femtoseconds t) {
        // Usually one edge has gone by since the last read: step to the next
        // one by adding a half period, carrying the remainder exactly.
        for (int steps = 0; steps < 2 && t >= next_edge_; ++steps) {
            ++half_period_;
            light_ = !light_;
            if (half_rest_ > edge_rest_) {
                edge_offset_ += half_whole_ + 1;
                edge_rest_ += double_carrier_ - half_rest_;
            } else {
                edge_offset_ += half_whole_;
                edge_rest_ -= half_rest_;
            }
            next_edge_ = mark_start_ + edge_offset_;
        }
        if (t >= next_edge_) {
            // Many edges at once (a carrier fast against the access time):
            // the half period that holds t, directly.
            const Femtoseconds elapsed = t - mark_start_;
            half_period_ = static_cast<uint64_t>(elapsed * double_carrier_ / FS_PER_S);
            light_ = (half_period_ % 2) == 0;
            set_next_edge(half_period_ + 1);
        }
    }

    const std::vector<uint64_t>* ends_ = nullptr;
    Femtoseconds start_ = 0;       // the capture start
    uint64_t double_carrier_ = 0;  // half periods per second
    uint64_t half_whole_ = 0;      // 1e15 / (2 * carrier), whole femtoseconds
    uint64_t half_rest_ = 0;       // and the remainder of that division
    size_t segment_ = 0;
    Femtoseconds segment_end_ = NEVER;
    bool in_mark_ = false;
    bool light_ = false;
    Femtoseconds mark_start_ = 0;
    uint64_t half_period_ = 0;  // the half period of the mark in force
    Femtoseconds edge_offset_ = 0;
    uint64_t edge_rest_ = 0;
    Femtoseconds next_edge_ = NEVER;
    Femtoseconds next_event_ = NEVER;  // the earlier of segment_end_ and next_edge_
};

enum class Receiver { dark, bits, remote };

// The run-length compressed trace: an event is written when the next one
// differs from it, with the length of its run.
class Trace {
public:
    bool open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "a");
        if (file_ == nullptr) return false;
        buffer_.resize(TRACE_BUFFER_BYTES);
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
        run_ = 0;
        return true;
    }
    bool is_open() const { return file_ != nullptr; }

    enum Kind : uint32_t { mask = 1, unmask = 2, in = 3, out = 4 };
    void record(Kind kind, uint16_t port, uint8_t value) {
        const uint32_t event =
            (static_cast<uint32_t>(kind) << 24) | (static_cast<uint32_t>(port) << 8) | value;
        if (run_ != 0 && event == event_) {
            ++run_;
            return;
        }
        write_run();
        event_ = event;
        run_ = 1;
    }

    // Writes the run in progress and pushes everything to the file.
    void flush() {
        if (file_ == nullptr) return;
        write_run();
        run_ = 0;
        std::fflush(file_);
    }

    void close() {
        if (file_ == nullptr) return;
        flush();
        std::fclose(file_);
        file_ = nullptr;
        buffer_.clear();
        buffer_.shrink_to_fit();
    }

private:
    void write_run() {
        if (run_ == 0) return;
        const uint32_t kind = event_ >> 24;
        const unsigned port = (event_ >> 8) & 0xFFFF;
        const unsigned value = event_ & 0xFF;
        char line[64];
        int length = 0;
        switch (kind) {
            case mask: length = std::snprintf(line, sizeof line, "mask"); break;
            case unmask: length = std::snprintf(line, sizeof line, "unmask"); break;
            case in:
                length = std::snprintf(line, sizeof line, "in 0x%x 0x%02x", port, value);
                break;
            default:
                length = std::snprintf(line, sizeof line, "out 0x%x 0x%02x", port, value);
                break;
        }
        if (run_ > 1) {
            length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                                    " *%llu", static_cast<unsigned long long>(run_));
        }
        line[length++] = '\n';
        std::fwrite(line, 1, static_cast<size_t>(length), file_);
    }

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    uint32_t event_ = 0;
    uint64_t run_ = 0;  // 0: no event pending
};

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
    // A transmission is being gathered: masked, with an emitter file or a
    // peripheral that sends.
    bool collecting = false;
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
template <typename Duration>
void set_segment_ends(const std::vector<Duration>& durations_us) {
    pc.segment_ends.clear();
    // Held at 0 to 1e9 microseconds, so that it stays a 64-bit count.
    const double leadin_us = std::fmin(std::fmax(pc.config.leadin_us, 0.0), 1e9);
    uint64_t end = static_cast<uint64_t>(std::llround(leadin_us * FS_PER_US));
    pc.segment_ends.push_back(end);
    for (const Duration duration : durations_us) {
        end += static_cast<uint64_t>(duration) * FS_PER_US;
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
        case PIT_CHANNEL0_PORT: pc.span_clean = false; return pc.timer.read_count(to_ns(t));
        case PIT_CHANNEL0_PORT + 1:
        case PIT_CHANNEL0_PORT + 2:
        case PIT_CONTROL_PORT: pc.span_clean = false; return FLOATING_BUS;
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
        case PIT_CONTROL_PORT:
            pc.span_clean = false;
            pc.timer.write_control(value, to_ns(t));
            break;
        case PIT_CHANNEL0_PORT:
            pc.span_clean = false;
            pc.timer.write_count(value, to_ns(t));
            break;
        case PIT_CHANNEL0_PORT + 1:
        case PIT_CHANNEL0_PORT + 2: pc.span_clean = false; break;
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
    pc.trace.flush();
    std::fprintf(stderr, "quivox: %s: a fault of the program, aborting\n", what);
    std::abort();
}

void sim_mask() {
    if (pc.masked) masking_fault("mask_interrupts while interrupts are already masked");
    pc.masked = true;
    pc.span_clean = true;
    pc.collecting = pc.emitter != nullptr || pc.peripheral.send != nullptr;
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
        pc.peripheral.send(pc.emitted.data(), samples, to_ns(pc.access));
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
    if (!pc.masked) masking_fault("unmask_interrupts while interrupts are not masked");
    pc.masked = false;
    if (pc.collecting && pc.span_clean) append_transmission();
    pc.collecting = false;
}

bool sim_claim(uint16_t data_port, PortUse use) {
    return pc.peripheral.claim == nullptr || pc.peripheral.claim(data_port, use);
}

uint8_t traced_read(uint16_t port) {
    const uint8_t value = sim_read(port);
    pc.trace.record(Trace::in, port, value);
    return value;
}

void traced_write(uint16_t port, uint8_t value) {
    pc.trace.record(Trace::out, port, value);
    sim_write(port, value);
}

void traced_mask() {
    pc.trace.record(Trace::mask, 0, 0);
    sim_mask();
}

void traced_unmask() {
    pc.trace.record(Trace::unmask, 0, 0);
    sim_unmask();
}

const PlatformOps untraced_ops = {sim_read, sim_write, sim_mask, sim_unmask, sim_claim};
const PlatformOps traced_ops = {traced_read, traced_write, traced_mask, traced_unmask, sim_claim};

void reset_state() {
    pc.now = 0;
    pc.receiver = Receiver::dark;
    pc.bit_index = 0;
    pc.data[0] = pc.data[1] = 0;
    pc.control[0] = pc.control[1] = 0;
    pc.masked = false;
    pc.collecting = false;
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
        emitter = std::fopen(config.emitter_path.c_str(), "ab");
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
    pc.previous = platform_ops;
    platform_ops = pc.trace.is_open() ? traced_ops : untraced_ops;
    pc.running = true;
    return true;
}

void stop_simulated_pc() {
    if (!pc.running) return;
    pc.running = false;
    pc.trace.close();
    if (pc.emitter != nullptr) {
        std::fclose(pc.emitter);
        pc.emitter = nullptr;
    }
    pc.collecting = false;
    pc.peripheral = SimulatedPeripheral{};
    platform_ops = pc.previous;
}

double simulated_pc_now_ns() { return to_ns(pc.now); }
