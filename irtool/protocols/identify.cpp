#include "irtool/protocols/identify.h"

#include <algorithm>
#include <cmath>

#include "irtool/irp/renderer.h"
#include "irtool/protocols/glitch_repair.h"
#include "irtool/protocols/protocol_database.h"

namespace {

bool sends_bits(const irp::Program& program) {
    for (const irp::Instruction& in : program.code) {
        if (in.code == irp::Code::bits) return true;
    }
    return false;
}

std::string bits_label(uint64_t bits, int width) {
    std::string label;
    for (int b = width - 1; b >= 0; --b) label += (bits >> b) & 1 ? '1' : '0';
    return label;
}

// Where a time of a rendered part (microseconds from its first mark) lies
// in the signal: in the same run, as far into it in proportion.
struct PartClock {
    const std::vector<uint32_t>& nominal;  // the rendered part
    const std::vector<uint32_t>& actual;   // the signal
    const std::vector<uint64_t>& starts;   // of the signal's runs
    size_t first;                          // the part's first run in the signal
    size_t runs;                           // how many of them

    uint64_t at(double t) const {
        const uint64_t begin = starts[first];
        if (t <= 0) return begin - std::min<uint64_t>(begin, uint64_t(std::lround(-t)));
        double from = 0;
        for (size_t k = 0; k < runs; ++k) {
            const double length = nominal[k];
            if (t <= from + length || k + 1 == runs) {
                const double share = length > 0 ? std::min(1.0, (t - from) / length) : 0;
                return starts[first + k] + uint64_t(std::lround(share * actual[first + k]));
            }
            from += length;
        }
        return starts[first + runs];
    }
};

void add_symbols(const irp::Protocol& p, const std::vector<irp::NamedValue>& parameters,
                 const irp::Reading& reading, const IrSignal& signal,
                 const std::vector<uint64_t>& starts, size_t part, std::vector<FrameSymbol>& out) {
    irp::Rendering r;
    std::vector<irp::RenderedSymbol> symbols;
    std::string why;
    if (!irp::render(p.plan, parameters, r, why, &symbols)) return;
    const irp::PartSpan& span = reading.parts[part];
    const int kind = int(span.kind);
    const std::vector<uint32_t>& nominal = span.kind == irp::PartKind::intro    ? r.intro
                                           : span.kind == irp::PartKind::repeat ? r.repeat
                                                                                : r.ending;
    const size_t runs = span.last_run - span.first_run + 1;
    // Only a part that has as many runs as its rendering maps run for run.
    if (nominal.size() < runs || nominal.size() > runs + 1) return;
    const PartClock clock{nominal, signal.durations_us, starts, span.first_run, runs};
    double first = -1, last = 0;
    for (const irp::RenderedSymbol& s : symbols) {
        if (s.part != kind) continue;
        if (first < 0) first = s.start_us;
        last = s.end_us;
        out.push_back({clock.at(s.start_us), clock.at(s.end_us), bits_label(s.bits, s.width)});
    }
    const uint64_t begin = starts[span.first_run];
    const uint64_t end = starts[span.last_run + 1];
    if (first < 0) return;
    if (first > 0) out.insert(out.begin(), FrameSymbol{begin, clock.at(first), "header"});
    if (clock.at(last) < end) out.push_back({clock.at(last), end, "stop"});
}

}  // namespace

std::string ProtocolReading::text() const {
    std::string out = protocol->entry.name;
    for (size_t i = 0; i < parameters.size(); ++i) {
        out +=
            (i == 0 ? " " : ",") + parameters[i].name + "=" + std::to_string(parameters[i].value);
    }
    return out;
}

std::vector<IdentifiedFrame> identify_frames(const IrSignal& signal, bool with_symbols) {
    return identify_frames(protocol_database(), signal, with_symbols);
}

std::vector<IdentifiedFrame> identify_frames(const irp::Database& database, const IrSignal& signal,
                                             bool with_symbols) {
    std::vector<IdentifiedFrame> frames;
    RepairedReading found =
        identify_with_repair(database, signal.durations_us, double(signal.carrier_hz));
    if (found.frames.empty()) return frames;
    const std::vector<uint64_t> starts = run_start_times(signal);
    // The filtered runs, and where their runs begin in the signal: merging
    // keeps the edges, but what it drops before the first mark moves time 0.
    std::vector<IrSignal> repaired;
    std::vector<std::vector<uint64_t>> repaired_starts;
    for (const FilteredRuns& runs : found.repairs) {
        repaired.push_back(IrSignal{signal.carrier_hz, runs.durations_us});
        std::vector<uint64_t> at = run_start_times(repaired.back());
        for (uint64_t& t : at) t += starts[runs.source[0]];
        repaired_starts.push_back(std::move(at));
    }
    size_t parts = 0;
    for (const RepairedFrame& r : found.frames) parts += r.frame.best.reading.parts.size();
    frames.reserve(parts);
    // Each reading's parameters and alternatives go to its frames: copied to
    // all but the last, which takes them.
    for (size_t n = 0; n < found.frames.size(); ++n) {
        irp::Match& best = found.frames[n].frame.best;
        const irp::Protocol& p = *best.protocol;
        std::vector<ProtocolReading> alternatives;
        alternatives.reserve(found.frames[n].frame.alternatives.size());
        for (irp::Match& other : found.frames[n].frame.alternatives) {
            if (other.reading.last_run == best.reading.last_run) {
                alternatives.push_back({other.protocol, std::move(other.reading.parameters)});
            }
        }
        const bool ditto = !sends_bits(p.plan.copies[1]);
        // A frame is named by its parameters and whether it is a repeat: the
        // names of the two kinds, made when first needed.
        struct Named {
            bool made = false;
            ShownFrame shown;
            bool has_scancode = false;
            KernelScancode scancode;
        } named[2];
        const size_t count = best.reading.parts.size();
        for (size_t k = 0; k < count; ++k) {
            const irp::PartSpan& span = best.reading.parts[k];
            const bool last = k + 1 == count;
            IdentifiedFrame f;
            f.part = span.kind;
            f.reading_number = n;
            const bool repeat = span.kind == irp::PartKind::repeat;
            Named& kind = named[repeat ? 1 : 0];
            if (!kind.made) {
                kind.made = true;
                kind.shown = shown_frame(p, best.reading.parameters, repeat, repeat && ditto);
                kind.has_scancode = kind.shown.variant != "repeat" &&
                                    kernel_scancode(p, best.reading.parameters, kind.scancode);
            }
            f.has_scancode = kind.has_scancode;
            if (last) {
                f.shown = std::move(kind.shown);
                if (kind.has_scancode) f.scancode = std::move(kind.scancode);
            } else {
                f.shown = kind.shown;
                if (kind.has_scancode) f.scancode = kind.scancode;
            }
            f.first_run = span.first_run;
            f.last_run = span.last_run;
            f.start_us = starts[span.first_run];
            f.end_us = starts[span.last_run + 1];
            if (with_symbols) {
                const int r = found.frames[n].repair;
                if (r < 0) {
                    add_symbols(p, best.reading.parameters, best.reading, signal, starts, k,
                                f.symbols);
                } else {
                    const irp::Reading& filtered = found.frames[n].filtered.best.reading;
                    add_symbols(p, best.reading.parameters, filtered, repaired[size_t(r)],
                                repaired_starts[size_t(r)], k, f.symbols);
                }
            }
            if (last) {
                f.reading = {&p, std::move(best.reading.parameters)};
                f.alternatives = std::move(alternatives);
            } else {
                f.reading = {&p, best.reading.parameters};
                f.alternatives = alternatives;
            }
            frames.push_back(std::move(f));
        }
    }
    return frames;
}
