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
        std::vector<double> marks{0};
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
                    p.marks.assign(1, p.elapsed);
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
                    const double gap = in.us - (p.elapsed - p.marks.back());
                    if (gap <= 0) return;  // no signal goes this way
                    if (emit(p, -gap)) return;
                    p.marks.back() = p.elapsed;
                    break;
                }
                case Code::bits: {
                    if (p.sym < 0) p.sym = 0;
                    if (p.sym >= in.symbols) {
                        p.sym = -1;
                        break;
                    }
                    const CompiledBitspec& b = plan_.bitspecs[size_t(in.bitspec)];
                    ++p.sym;
                    for (const std::vector<double>& entry : b.durations) {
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
                case Code::begin: p.marks.push_back(p.elapsed); break;
                case Code::end:
                    if (p.marks.size() > 1) p.marks.pop_back();
                    break;
                case Code::assign: break;
            }
            ++p.pc;
        }
    }
};

}  // namespace

FirstRuns first_runs(const Plan& plan) { return Walk(plan).run(); }

void Prefilter::add(size_t index, const Decodable& protocol, const FirstRuns& first) {
    const Tolerance& t = protocol.tolerance;
    auto low = [&](double us) { return us - std::max(t.absolute_us, t.relative * us); };
    auto high = [&](double us) { return us + std::max(t.absolute_us, t.relative * us); };
    Window w;
    if (first.known) {
        w = Window{low(first.mark_least), high(first.mark_most), low(first.space_least),
                   std::isinf(first.space_most) ? INFINITE : high(first.space_most), 0, 0, 0};
    } else {
        w = Window{0, INFINITE, 0, INFINITE, 0, 0, 0};
    }
    w.carrier_hz = protocol.plan->irp.general.frequency_hz;
    w.carrier_tolerance = t.frequency_hz;
    w.lead_in_us = protocol.lead_in_us;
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

void Prefilter::candidates(const std::vector<uint32_t>& durations, double carrier_hz,
                           size_t start, std::vector<size_t>& out) const {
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
        if (carrier_hz > 0 && w.carrier_hz > 0 && w.carrier_tolerance >= 0 &&
            std::fabs(carrier_hz - w.carrier_hz) > w.carrier_tolerance) {
            return false;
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
