#include "irtool/analyze/structure.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace analyze {

bool Duration::operator==(const Duration& other) const {
    return mark == other.mark && units == other.units &&
           (units != 0 || std::fabs(us - other.us) < 0.5);
}

bool BitCode::operator==(const BitCode& other) const {
    return bits_per_symbol == other.bits_per_symbol && symbols == other.symbols;
}

bool Element::operator==(const Element& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::duration) return duration == other.duration;
    return bits == other.bits && code == other.code;
}

const char* coding_name(Coding coding) {
    switch (coding) {
        case Coding::pulse_distance: return "pulse distance";
        case Coding::pulse_width: return "pulse width";
        case Coding::pulse_distance_width: return "pulse distance and width";
        case Coding::pulse_symbols: return "pulse distance, several bits per symbol";
        case Coding::biphase: return "bi-phase (0 = mark, space)";
        case Coding::biphase_inverted: return "bi-phase (0 = space, mark)";
        case Coding::serial: return "serial (one level per bit time)";
    }
    return "";
}

int Frame::payload_bits() const {
    int bits = 0;
    for (const Element& e : elements)
        if (e.kind == Element::Kind::bits) bits += e.bits;
    return bits;
}

bool Frame::same_shape(const Frame& other) const { return elements == other.elements; }

int Structure::payload_bits() const {
    int bits = 0;
    for (const Frame& f : frames) bits += f.payload_bits();
    return bits;
}

std::vector<BitRun> bit_runs(const Structure& structure) {
    std::vector<BitRun> runs;
    int at = 0;
    for (const Frame& f : structure.frames)
        for (const Element& e : f.elements)
            if (e.kind == Element::Kind::bits) {
                runs.push_back({at, e.bits});
                at += e.bits;
            }
    return runs;
}

void push_run(std::vector<double>& runs, double run) {
    if (run == 0) return;
    if (!runs.empty() && (runs.back() > 0) == (run > 0)) {
        runs.back() += run;
    } else {
        runs.push_back(run);
    }
}

namespace {

void push_duration(std::vector<double>& runs, const Duration& d) {
    push_run(runs, d.mark ? d.us : -d.us);
}

}  // namespace

std::vector<double> frame_runs(const Structure& structure, const Frame& frame,
                               const std::vector<uint8_t>& payload, size_t& bit) {
    std::vector<double> runs;
    for (const Element& e : frame.elements) {
        if (e.kind == Element::Kind::duration) {
            push_duration(runs, e.duration);
            continue;
        }
        const BitCode& code = structure.bit_codes[size_t(e.code)];
        for (int done = 0; done < e.bits; done += code.bits_per_symbol) {
            size_t value = 0;
            for (int k = 0; k < code.bits_per_symbol; ++k) value = value * 2 + (payload[bit++] & 1);
            for (const Duration& d : code.symbols[value]) push_duration(runs, d);
        }
    }
    return runs;
}

namespace {

// The signed runs of `structure` for the first `bits` bits of `payload`:
// every frame up to the one those bits end in, that one up to its last
// element with bits, `complete` frames with their endings and the repeat.
std::vector<double> signed_render(const Structure& structure, const std::vector<uint8_t>& payload,
                                  size_t bits, bool complete) {
    std::vector<double> signal;
    size_t bit = 0;
    double sent = 0;  // the length of the frames before, for an extent from the first
    auto send = [&](const Frame& frame, size_t from) {
        size_t end = from + size_t(frame.payload_bits());
        if (!complete && end >= bits && frame.payload_bits() > 0) {
            // The frame up to the bits known, each symbol whole.
            Frame part;
            size_t at = from;
            for (const Element& e : frame.elements) {
                if (e.kind == Element::Kind::duration) {
                    part.elements.push_back(e);
                    continue;
                }
                if (at >= bits) break;
                Element cut = e;
                cut.bits = int(std::min<size_t>(size_t(e.bits), bits - at));
                part.elements.push_back(cut);
                at += size_t(cut.bits);
                if (at >= bits) break;
            }
            while (!part.elements.empty() && part.elements.back().kind == Element::Kind::duration)
                part.elements.pop_back();
            size_t b = from;
            for (double r : frame_runs(structure, part, payload, b)) push_run(signal, r);
            return false;
        }
        size_t b = from;
        std::vector<double> runs = frame_runs(structure, frame, payload, b);
        double length = frame.extent_from_first ? sent : 0;
        for (double r : runs) length += std::fabs(r);
        if (frame.ending == Ending::gap) push_run(runs, -frame.ending_us);
        if (frame.ending == Ending::extent && frame.ending_us > length)
            push_run(runs, -(frame.ending_us - length));
        for (double r : runs) {
            push_run(signal, r);
            sent += std::fabs(r);
        }
        return true;
    };
    size_t repeat_bit = 0;
    for (size_t i = 0; i < structure.frames.size(); ++i) {
        const Frame& frame = structure.frames[i];
        bool repeat = i + 1 == structure.frames.size() && structure.repeat != Repeat::none;
        if (repeat) sent = 0;  // the repeat is a stream of its own
        repeat_bit = bit;
        if (!send(frame, bit)) return signal;
        bit += size_t(frame.payload_bits());
    }
    if (structure.repeat == Repeat::plus && !structure.frames.empty()) {
        sent = 0;
        send(structure.frames.back(), repeat_bit);
    }
    return signal;
}

bool within(double actual, double nominal, double relative, double absolute) {
    return std::fabs(actual - nominal) <= std::max(absolute, relative * nominal);
}

}  // namespace

namespace {

// How the rendered runs compare with the captured ones: not at all, all
// alike but the last, which is shorter (the next symbol may join it), or
// all alike.
enum class Match { none, growing, exact };

bool read_with(const Structure& structure, const std::vector<uint32_t>& durations,
               std::vector<uint8_t>& payload, double relative, double absolute) {
    size_t total = size_t(structure.payload_bits());
    payload.assign(total, 0);
    auto compare = [&](const std::vector<double>& runs) {
        size_t n = runs.size();
        if (n == 0) return Match::exact;
        if (n > durations.size()) return Match::none;
        for (size_t i = 0; i + 1 < n; ++i)
            if ((runs[i] > 0) != (i % 2 == 0) ||
                !within(durations[i], std::fabs(runs[i]), relative, absolute))
                return Match::none;
        double last = std::fabs(runs[n - 1]);
        if ((runs[n - 1] > 0) != ((n - 1) % 2 == 0)) return Match::none;
        if (within(durations[n - 1], last, relative, absolute)) return Match::exact;
        return durations[n - 1] > last ? Match::growing : Match::none;
    };
    // Where each symbol's bits start, and how many values it has.
    struct Slot {
        size_t bit;
        size_t per;
        size_t values;
    };
    std::vector<Slot> slots;
    size_t at = 0;
    for (const Frame& frame : structure.frames)
        for (const Element& e : frame.elements) {
            if (e.kind != Element::Kind::bits) continue;
            const BitCode& code = structure.bit_codes[size_t(e.code)];
            for (int done = 0; done < e.bits; done += code.bits_per_symbol) {
                slots.push_back({at, size_t(code.bits_per_symbol), code.symbols.size()});
                at += size_t(code.bits_per_symbol);
            }
        }
    // Depth first, the values whose runs match exactly tried first; a
    // wrong value fails within a symbol or two, and a budget bounds the rest.
    size_t budget = 50 * slots.size() + 1000;
    std::vector<size_t> tried(slots.size(), 0);  // values tried per slot, exact first then growing
    std::function<bool(size_t)> search = [&](size_t k) -> bool {
        if (budget == 0) return false;
        --budget;
        if (k == slots.size()) {
            std::vector<double> whole = signed_render(structure, payload, total, true);
            // A capture that ends on its last mark has no last gap to compare.
            if (!whole.empty() && whole.back() < 0 && whole.size() == durations.size() + 1)
                whole.pop_back();
            if (whole.size() > durations.size()) return false;
            size_t n = whole.size();
            for (size_t i = 0; i < n; ++i) {
                bool last_gap = i + 1 == n && whole[i] < 0;
                if (last_gap && (i + 1 == durations.size() || durations[i] >= -whole[i])) continue;
                if ((whole[i] > 0) != (i % 2 == 0) ||
                    !within(durations[i], std::fabs(whole[i]), relative, absolute))
                    return false;
            }
            return true;
        }
        const Slot& slot = slots[k];
        std::vector<size_t> growing;
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<size_t>* order = nullptr;
            std::vector<size_t> all;
            if (pass == 0) {
                for (size_t v = 0; v < slot.values; ++v) all.push_back(v);
                order = &all;
            } else {
                order = &growing;
            }
            for (size_t v : *order) {
                for (size_t b = 0; b < slot.per; ++b)
                    payload[slot.bit + b] = uint8_t((v >> (slot.per - 1 - b)) & 1);
                Match m =
                    pass == 1
                        ? Match::exact
                        : compare(signed_render(structure, payload, slot.bit + slot.per, false));
                if (pass == 0 && m == Match::growing) growing.push_back(v);
                if (m == Match::exact && search(k + 1)) return true;
            }
        }
        return false;
    };
    return search(0);
}

}  // namespace

bool read_payload(const Structure& structure, const std::vector<uint32_t>& durations,
                  std::vector<uint8_t>& payload, double relative, double absolute) {
    if (read_with(structure, durations, payload, relative, absolute)) return true;
    // A capture of one press may hold no repeat.
    if (structure.repeat == Repeat::none || structure.frames.empty()) return false;
    Structure without = structure;
    if (without.repeat == Repeat::star) {
        if (without.frames.back().payload_bits() != 0) return false;
        without.frames.pop_back();
    }
    without.repeat = Repeat::none;
    if (without.frames.empty()) return false;
    return read_with(without, durations, payload, relative, absolute);
}

std::vector<double> render(const Structure& structure, const std::vector<uint8_t>& payload) {
    if (payload.size() != size_t(structure.payload_bits())) return {};
    std::vector<double> signal = signed_render(structure, payload, payload.size(), true);
    while (!signal.empty() && signal.front() < 0) signal.erase(signal.begin());
    for (double& r : signal) r = std::fabs(r);
    return signal;
}

}  // namespace analyze
