#include "irtool/irp/prefilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace irp {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();
// Steps a walk of a protocol's first runs may take before it gives up: far
// more than any protocol of the field needs (sixteen entries of XMP take
// about a hundred).
constexpr int WALK_BUDGET = 20000;
constexpr int BUCKETS = 256;
constexpr int MAX_MARKS = 16;  // streams within streams
// Buckets of an eighth of an octave: 9 % apart.
int bucket_of(double us) {
    if (us < 1) return 0;
    return std::min(BUCKETS - 1, int(std::log2(us) * 8));
}

class Walk {
public:
    explicit Walk(const Plan& plan) : plan_(plan) {}

    FirstRuns run() {
        if (!plan_.prefix.code.empty()) sequence_.push_back(&plan_.prefix);
        if (plan_.repeating && plan_.copies[0].present) {
            for (int n = 0; n < plan_.intro_copies; ++n) sequence_.push_back(&plan_.copies[0]);
        }
        if (plan_.repeating && plan_.copies[1].present) sequence_.push_back(&plan_.copies[1]);
        for (const Program* p : sequence_) {
            if (!p->constant) return FirstRuns{};
        }
        Path start;
        walk(start);
        if (gave_up_ || !found_) return FirstRuns{};
        return out_;
    }

private:
    // Where one way through the programs stands.
    struct Path {
        size_t program = 0;
        size_t pc = 0;
        int sym = -1;
        double pending = 0;
        int sign = 0;
        int runs = 0;  // compared so far, the gap before the reading not counted
        double mark = 0;
        double elapsed = 0;
        int nmarks = 1;
        double marks[MAX_MARKS] = {0};
    };
    const Plan& plan_;
    std::vector<const Program*> sequence_;
    FirstRuns out_;
    bool found_ = false;
    bool gave_up_ = false;
    int steps_ = 0;

    void record(double mark, double space_least, double space_most) {
        if (!found_) {
            out_.known = true;
            out_.mark_least = out_.mark_most = mark;
            out_.space_least = space_least;
            out_.space_most = space_most;
            found_ = true;
            return;
        }
        out_.mark_least = std::min(out_.mark_least, mark);
        out_.mark_most = std::max(out_.mark_most, mark);
        out_.space_least = std::min(out_.space_least, space_least);
        out_.space_most = std::max(out_.space_most, space_most);
    }

    // True when the path has its two runs (it ends there).
    bool emit(Path& p, double d) {
        if (d == 0) return false;
        const int sign = d > 0 ? 1 : -1;
        p.elapsed += std::fabs(d);
        if (p.sign != 0 && p.sign != sign) {
            if (p.runs == 0 && p.sign < 0) {
                // the gap before the reading
            } else if (p.runs == 0) {
                p.mark = p.pending;
                p.runs = 1;
            } else {
                record(p.mark, p.pending, p.pending);
                return true;
            }
            p.pending = 0;
        }
        p.sign = sign;
        p.pending += std::fabs(d);
        return false;
    }

    void walk(Path p) {
        for (;;) {
            if (++steps_ > WALK_BUDGET) {
                gave_up_ = true;
                return;
            }
            if (gave_up_) return;
            const Program& program = *sequence_[p.program];
            if (p.pc >= program.code.size()) {
                if (++p.program < sequence_.size()) {
                    p.pc = 0;
                    p.nmarks = 1;
                    p.marks[0] = p.elapsed;
                    continue;
                }
                // The end: what is pending is the first mark, or the first
                // space, which as a lead-out may run on.
                if (p.runs == 0 && p.sign > 0) record(p.pending, 0, INFINITE);
                if (p.runs == 1 && p.sign < 0) record(p.mark, p.pending, INFINITE);
                return;
            }
            const Instruction& in = program.code[p.pc];
            switch (in.code) {
                case Code::flash:
                    if (emit(p, in.us)) return;
                    break;
                case Code::gap:
                    if (emit(p, -in.us)) return;
                    break;
                case Code::extent: {
                    const double gap = in.us - (p.elapsed - p.marks[p.nmarks - 1]);
                    if (gap <= 0) return;  // no signal goes this way
                    if (emit(p, -gap)) return;
                    p.marks[p.nmarks - 1] = p.elapsed;
                    break;
                }
                case Code::bits: {
                    if (p.sym < 0) p.sym = 0;
                    if (p.sym >= in.symbols) {
                        p.sym = -1;
                        break;
                    }
                    const CompiledBitspec& b = plan_.bitspecs[size_t(in.bitspec)];
                    const int fixed = in.fixed.empty() ? -1 : in.fixed[size_t(p.sym)];
                    ++p.sym;
                    for (size_t e = 0; e < b.durations.size(); ++e) {
                        if (fixed >= 0 && int(e) != fixed) continue;
                        const std::vector<double>& entry = b.durations[e];
                        Path q = p;
                        bool done = false;
                        for (double d : entry) {
                            if (emit(q, d)) {
                                done = true;
                                break;
                            }
                        }
                        if (!done) walk(q);
                        if (gave_up_) return;
                    }
                    return;
                }
                case Code::begin:
                    if (p.nmarks == MAX_MARKS) {
                        gave_up_ = true;
                        return;
                    }
                    p.marks[p.nmarks++] = p.elapsed;
                    break;
                case Code::end:
                    if (p.nmarks > 1) --p.nmarks;
                    break;
                case Code::assign: break;
            }
            ++p.pc;
        }
    }
};

}  // namespace

FirstRuns first_runs(const Plan& plan) { return Walk(plan).run(); }

namespace {

// A gap this long ends a frame in every protocol of the field.
constexpr double LONG_GAP_US = 10000;

// The program a reading begins with, where it alone is the first copy.
const Program* first_copy(const Plan& plan) {
    const bool intro_copies = plan.repeating && plan.intro_copies > 0 && plan.copies[0].present;
    if (!plan.prefix.code.empty()) {
        if (plan.repeating) {
            // Before the repeats: a copy of its own only where it ends with
            // its lead-out, an extent or a long gap (NEC1's frame before its
            // dittos), not with a gap the repeats go on from (JVC's lead-in).
            const Instruction* last = nullptr;
            for (const Instruction& in : plan.prefix.code) {
                if (in.code != Code::begin && in.code != Code::end && in.code != Code::assign) {
                    last = &in;
                }
            }
            const bool leadout = last != nullptr && last->node < 0 &&
                                 (last->code == Code::extent ||
                                  (last->code == Code::gap && last->us >= LONG_GAP_US));
            if (!leadout) return nullptr;
        }
        return &plan.prefix;
    }
    if (intro_copies) return &plan.copies[0];
    if (plan.repeating && plan.copies[1].present) return &plan.copies[1];
    return nullptr;
}

}  // namespace

FixedFrame fixed_frame(const Plan& plan, const Tolerance& tolerance) {
    const Program* first = first_copy(plan);
    if (first == nullptr || !first->constant) return FixedFrame{};
    auto low = [&](double us) {
        return us - std::max(tolerance.absolute_us, tolerance.relative * us);
    };
    auto high = [&](double us) {
        return us + std::max(tolerance.absolute_us, tolerance.relative * us);
    };
    FixedFrame out;
    size_t runs = 0;
    int sign = 0;
    // True when a run begins (the duration does not add to the last).
    auto add = [&](int s) {
        if (s == sign) return false;
        const bool lead_in = sign == 0 && s < 0;  // a gap first lies before the reading
        sign = s;
        if (lead_in) return false;
        ++runs;
        return true;
    };
    for (const Instruction& in : first->code) {
        switch (in.code) {
            case Code::flash: add(1); break;
            case Code::gap:
            case Code::extent: add(-1); break;
            case Code::bits: {
                const CompiledBitspec& b = plan.bitspecs[size_t(in.bitspec)];
                if (!b.pairs) return FixedFrame{};
                bool marks_differ = false, gaps_differ = false;
                for (const std::vector<double>& e : b.durations) {
                    marks_differ = marks_differ || e[0] != b.durations[0][0];
                    gaps_differ = gaps_differ || e[1] != b.durations[0][1];
                }
                for (int j = 0; j < in.symbols; ++j) {
                    const bool own_mark = add(1);
                    add(-1);
                    if (in.fixed.empty()) continue;
                    const std::vector<double>& e = b.durations[in.fixed[size_t(j)]];
                    const bool own_gap =
                        (j + 1 < in.symbols ? b.first_signs : in.follow) == FLASH_SIGN;
                    auto check = [&](size_t run, double us) {
                        if (out.check_count < FixedFrame::MAX_CHECKS) {
                            out.checks[out.check_count++] = {uint32_t(run), low(us), high(us)};
                        }
                    };
                    if (own_mark && marks_differ) check(runs - 2, e[0]);
                    if (own_gap && gaps_differ) check(runs - 1, -e[1]);
                }
                break;
            }
            default: break;
        }
    }
    if (runs == 0) return FixedFrame{};
    out.known = true;
    // Runs to the last mark: a final gap is the lead-out after it.
    out.runs = sign < 0 ? runs - 1 : runs;
    // A lead-out the stream states, or at least its minimum; a copy that
    // ends with a bit's gap may be followed by the next at once.
    double gap;
    out.leadout_low = 0;
    if (sign < 0 && shortest_final_gap(plan, *first, gap)) {
        out.leadout_low = std::min(tolerance.minimum_leadout_us, low(gap));
    }
    return out;
}

double quantum(const Plan& plan) {
    const Program* first = first_copy(plan);
    if (first == nullptr || !first->constant) return 0;
    double unit = 0;
    for (const Instruction& in : first->code) {
        if (in.code != Code::bits) continue;
        const CompiledBitspec& b = plan.bitspecs[size_t(in.bitspec)];
        if (!b.one_sided) return 0;
        for (const std::vector<double>& e : b.durations) {
            if (unit == 0) unit = std::fabs(e[0]);
            if (std::fabs(std::fabs(e[0]) - unit) > 1e-6) return 0;
        }
    }
    if (unit == 0) return 0;
    for (const Instruction& in : first->code) {
        if (in.code != Code::flash && in.code != Code::gap) continue;
        const double n = in.us / unit;
        if (std::fabs(n - std::round(n)) > 1e-6) return 0;
    }
    return unit;
}

void Prefilter::add(size_t index, const Decodable& protocol, const FirstRuns& first,
                    const FixedFrame& frame) {
    const Tolerance& t = protocol.tolerance;
    auto low = [&](double us) { return us - std::max(t.absolute_us, t.relative * us); };
    auto high = [&](double us) { return us + std::max(t.absolute_us, t.relative * us); };
    Window w;
    if (first.known) {
        w = Window{low(first.mark_least),
                   high(first.mark_most),
                   low(first.space_least),
                   std::isinf(first.space_most) ? INFINITE : high(first.space_most),
                   0,
                   0,
                   0,
                   {},
                   0,
                   0,
                   0};
    } else {
        w = Window{0, INFINITE, 0, INFINITE, 0, 0, 0, {}, 0, 0, 0};
    }
    w.carrier_hz = protocol.plan->irp.general.frequency_hz;
    w.carrier_tolerance = t.frequency_hz;
    w.carrier_required = t.carrier_required;
    w.lead_in_us = protocol.lead_in_us;
    w.frame = frame;
    w.quantum_us = quantum(*protocol.plan);
    w.relative = t.relative;
    w.absolute_us = t.absolute_us;
    if (windows_.size() <= index) windows_.resize(index + 1);
    windows_[index] = w;
    if (buckets_.empty()) buckets_.resize(BUCKETS);
    if (!first.known || std::isinf(w.mark_high)) {
        everywhere_.push_back(uint32_t(index));
        return;
    }
    for (int b = bucket_of(std::max(1.0, w.mark_low)); b <= bucket_of(w.mark_high); ++b) {
        buckets_[size_t(b)].push_back(uint32_t(index));
    }
}

void Prefilter::candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                           std::vector<size_t>& out) const {
    out.clear();
    if (start >= durations.size() || buckets_.empty()) return;
    const double mark = durations[start];
    const bool has_space = start + 1 < durations.size();
    const double space = has_space ? durations[start + 1] : 0;
    const double before = start > 0 ? durations[start - 1] : INFINITE;
    auto fits = [&](uint32_t index) {
        const Window& w = windows_[index];
        if (mark < w.mark_low || mark > w.mark_high) return false;
        if (has_space && (space < w.space_low || space > w.space_high)) return false;
        if (before < w.lead_in_us) return false;
        if (w.carrier_required && carrier_hz <= 0) return false;
        if (carrier_hz > 0 && w.carrier_hz > 0 && w.carrier_tolerance >= 0 &&
            std::fabs(carrier_hz - w.carrier_hz) > w.carrier_tolerance) {
            return false;
        }
        if (w.frame.known) {
            // The first copy's last mark must be there, and a lead-out after
            // it unless the signal ends there.
            const size_t last = start + w.frame.runs - 1;
            if (last >= durations.size()) return false;
            if (last + 2 < durations.size() && durations[last + 1] < w.frame.leadout_low) {
                return false;
            }
            for (size_t k = 0; k < w.frame.check_count; ++k) {
                const FixedFrame::Check& c = w.frame.checks[k];
                const double d = durations[start + c.run];
                if (d < c.low || d > c.high) return false;
            }
        }
        if (w.quantum_us > 0) {
            // The third and fourth runs: whole units within tolerance (the
            // last run of a signal may be a lead-out).
            for (size_t r = start + 2; r < start + 4 && r + 1 < durations.size(); ++r) {
                const double units = std::max(1.0, std::round(durations[r] / w.quantum_us));
                const double nominal = units * w.quantum_us;
                if (std::fabs(durations[r] - nominal) >
                    std::max(w.absolute_us, w.relative * nominal)) {
                    return false;
                }
            }
        }
        return true;
    };
    for (uint32_t index : buckets_[size_t(bucket_of(mark))]) {
        if (fits(index)) out.push_back(index);
    }
    for (uint32_t index : everywhere_) {
        if (fits(index)) out.push_back(index);
    }
    std::sort(out.begin(), out.end());
}

}  // namespace irp
