// The first runs a protocol's reading may begin with: a walk over the
// first marks and spaces its programs may send, each way its symbols may
// go, as far as the first space.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "irtool/irp/prefilter.h"

namespace irp {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();
// Steps a walk of a protocol's first runs may take before it gives up: far
// more than any protocol of the field needs (sixteen entries of XMP take
// about a hundred).
constexpr int WALK_BUDGET = 20000;
constexpr int MAX_MARKS = 16;  // streams within streams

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

}  // namespace irp
