// What a protocol ready to be read needs worked out from its plan once:
// the lead-outs its programs state, the gap it needs before it, its
// shortest reading and the most marks its first frame sends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "irtool/irp/decoder.h"

namespace irp {

namespace {

// The least and most time from the last mark of `program` (its stream's
// start or last extent) to its end, and its final gap's least duration:
// worked out where every duration is fixed.
struct Span {
    double least = 0, most = 0;
};

}  // namespace

bool shortest_final_gap(const Plan& plan, const Program& program, double& gap) {
    if (!program.constant) return false;
    std::vector<Span> marks(1);
    double final_gap = -1;  // -1: the program ends with something else than a gap
    for (const Instruction& in : program.code) {
        switch (in.code) {
            case Code::flash:
                for (Span& m : marks) m.least += in.us, m.most += in.us;
                final_gap = -1;
                break;
            case Code::gap:
                for (Span& m : marks) m.least += in.us, m.most += in.us;
                final_gap = final_gap < 0 ? in.us : final_gap + in.us;
                break;
            case Code::extent: {
                const double least = in.us - marks.back().most;
                const double most = in.us - marks.back().least;
                if (most <= 0) return false;
                for (size_t k = 0; k + 1 < marks.size(); ++k) {
                    marks[k].least += std::max(0.0, least);
                    marks[k].most += most;
                }
                marks.back() = Span{};
                final_gap = (final_gap < 0 ? 0 : final_gap) + std::max(0.0, least);
                break;
            }
            case Code::bits: {
                const CompiledBitspec& b = plan.bitspecs[size_t(in.bitspec)];
                double least = 1e300, most = 0, trailing = 1e300;
                for (const std::vector<double>& entry : b.durations) {
                    double total = 0;
                    for (double d : entry) total += std::fabs(d);
                    least = std::min(least, total);
                    most = std::max(most, total);
                    trailing = std::min(trailing,
                                        entry.empty() || entry.back() > 0 ? -1.0 : -entry.back());
                }
                for (Span& m : marks) {
                    m.least += least * std::max(0, in.symbols);
                    m.most += most * std::max(0, in.symbols);
                }
                if (in.symbols > 0) final_gap = -1;  // a bit's gap states no lead-out
                break;
            }
            case Code::begin: marks.push_back(Span{}); break;
            case Code::end:
                if (marks.size() > 1) marks.pop_back();
                break;
            case Code::assign: break;
        }
    }
    if (final_gap < 0) return false;
    gap = final_gap;
    return true;
}

LeastReading least_reading(const Plan& plan, const Tolerance& tolerance, bool with_repeat) {
    std::vector<const Program*> sequence;
    if (!plan.prefix.code.empty()) sequence.push_back(&plan.prefix);
    if (plan.repeating && plan.intro_copies > 0 && plan.copies[0].present) {
        for (int n = 0; n < plan.intro_copies; ++n) sequence.push_back(&plan.copies[0]);
    }
    if (with_repeat) {
        if (!plan.repeating || !plan.copies[1].present) return LeastReading{};
        sequence.push_back(&plan.copies[1]);
    }
    size_t runs = 0;
    int sign = 0;
    auto add = [&](int s) {
        if (s == sign) return;
        const bool lead_in = sign == 0 && s < 0;  // a gap first lies before the reading
        sign = s;
        if (!lead_in) ++runs;
    };
    for (const Program* p : sequence) {
        if (!p->constant) return LeastReading{};
        for (const Instruction& in : p->code) {
            switch (in.code) {
                case Code::flash: add(1); break;
                case Code::gap:
                case Code::extent: add(-1); break;
                case Code::bits:
                    if (!plan.bitspecs[size_t(in.bitspec)].pairs) return LeastReading{};
                    for (int j = 0; j < in.symbols; ++j) {
                        add(1);
                        add(-1);
                    }
                    break;
                default: break;
            }
        }
    }
    if (runs == 0) return LeastReading{};
    LeastReading out;
    out.runs = sign < 0 ? runs - 1 : runs;
    // The gap after it: the lead-out its last program states.
    double gap;
    if (sign < 0 && shortest_final_gap(plan, *sequence.back(), gap)) {
        out.leadout_low = std::min(tolerance.minimum_leadout_us,
                                   gap - std::max(tolerance.absolute_us, tolerance.relative * gap));
    }
    return out;
}

namespace {

// The most marks `program` may send, counted up to `cap`.
int most_marks(const Plan& plan, const Program& program, int cap, int depth = 0) {
    int marks = 0;
    for (const Instruction& in : program.code) {
        if (marks >= cap || depth > 8) return cap;
        if (in.code == Code::flash) {
            ++marks;
        } else if (in.code == Code::bits) {
            if (in.symbols < 0) return cap;
            const CompiledBitspec& b = plan.bitspecs[size_t(in.bitspec)];
            int per_symbol = 0;
            for (size_t k = 0; k < b.entries.size(); ++k) {
                int n = 0;
                if (b.simple) {
                    for (double d : b.durations[k]) n += d > 0;
                } else {
                    n = most_marks(plan, b.entries[k], cap, depth + 1);
                }
                per_symbol = std::max(per_symbol, n);
            }
            marks += std::min(cap, per_symbol * in.symbols);
        }
    }
    return std::min(marks, cap);
}

}  // namespace

int most_first_marks(const Plan& plan) {
    constexpr int CAP = 3;
    int marks = most_marks(plan, plan.prefix, CAP);
    if (plan.repeating && plan.intro_copies > 0 && plan.copies[0].present) {
        marks += plan.intro_copies * most_marks(plan, plan.copies[0], CAP);
    } else if (plan.repeating && plan.copies[1].present) {
        marks += most_marks(plan, plan.copies[1], CAP);
    }
    return std::min(marks, CAP);
}

double lead_in_of(const Plan& plan, const Tolerance& tolerance) {
    // The programs that may end a part, each with its own lead-out.
    const Program* ends[] = {
        plan.repeating && plan.intro_copies > 0 ? &plan.copies[0] : &plan.prefix,
        plan.repeating ? &plan.copies[1] : nullptr,
        plan.ending_copy ? &plan.copies[2] : nullptr,
        &plan.suffix,
    };
    double least = tolerance.minimum_leadout_us;
    for (const Program* p : ends) {
        double gap;
        if (p == nullptr || !p->present || !shortest_final_gap(plan, *p, gap)) continue;
        least = std::min(least, gap - std::max(tolerance.absolute_us, tolerance.relative * gap));
    }
    return std::max(0.0, least);
}

}  // namespace irp
