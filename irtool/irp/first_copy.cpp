// What the prefilter knows of a protocol's first copy: its runs where
// their number is fixed (and the runs fixed bitfields send), its time where
// that is fixed, its unit where it is one-sided.
#include <algorithm>
#include <cmath>

#include "irtool/irp/prefilter.h"

namespace irp {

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

FixedTime fixed_time(const Plan& plan, const Tolerance& tolerance) {
    const Program* first = first_copy(plan);
    if (first == nullptr || !first->constant) return FixedTime{};
    double total = 0;  // nominal, microseconds
    size_t runs = 0;   // at most
    bool extent = false;
    for (const Instruction& in : first->code) {
        if (extent && (in.code == Code::flash || in.code == Code::gap || in.code == Code::bits)) {
            return FixedTime{};  // only a last extent: what comes before it lasts as long
        }
        switch (in.code) {
            case Code::flash:
            case Code::gap:
                total += in.us;
                ++runs;
                break;
            case Code::extent: extent = true; break;
            case Code::bits: {
                const CompiledBitspec& b = plan.bitspecs[size_t(in.bitspec)];
                double length = -1;
                size_t most = 0;
                for (const std::vector<double>& entry : b.durations) {
                    double sum = 0;
                    for (double d : entry) sum += std::fabs(d);
                    if (length >= 0 && sum != length) return FixedTime{};
                    length = sum;
                    most = std::max(most, entry.size());
                }
                total += length * in.symbols;
                runs += most * size_t(in.symbols);
                break;
            }
            default: break;
        }
    }
    double gap;
    if (!shortest_final_gap(plan, *first, gap)) return FixedTime{};
    FixedTime out;
    // A run within tolerance of its nominal duration n lasts at most
    // n + max(absolute, relative * n) <= n + absolute + relative * n.
    out.high_us = total * (1 + tolerance.relative) + double(runs) * tolerance.absolute_us;
    out.leadout_low = std::min(tolerance.minimum_leadout_us,
                               gap - std::max(tolerance.absolute_us, tolerance.relative * gap));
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

}  // namespace irp
