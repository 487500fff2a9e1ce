#include "irtool/irp/run_bounds.h"

#include <algorithm>
#include <string>
#include <vector>

#include "irtool/irp/renderer.h"

namespace irp {

namespace {

constexpr uint32_t BETWEEN_FRAMES_US = 20000;

void take(const std::vector<uint32_t>& part, uint32_t& mark, uint32_t& space, uint32_t& inner) {
    for (size_t k = 0; k < part.size(); ++k) {
        uint32_t& shortest = k % 2 == 0 ? mark : space;
        shortest = std::min(shortest, part[k]);
        // A space with a mark after it lies inside the part.
        if (k % 2 == 1 && k + 1 < part.size() && part[k] < BETWEEN_FRAMES_US) {
            inner = std::max(inner, part[k]);
        }
    }
}

}  // namespace

RunBounds run_bounds(const Plan& plan) {
    RunBounds out;
    for (const CompiledBitspec& b : plan.bitspecs) out.one_sided = out.one_sided || b.one_sided;
    uint32_t mark = UINT32_MAX, space = UINT32_MAX, inner = 0;
    for (bool most : {false, true}) {
        std::vector<NamedValue> values;
        for (const Parameter& s : plan.irp.parameters) {
            values.push_back({plan.irp.pool.name(s.name), int64_t(most ? s.max : s.min)});
        }
        Rendering r;
        std::string why;
        if (!render(plan, values, r, why)) continue;
        out.rendered = true;
        for (const std::vector<uint32_t>* part : {&r.intro, &r.repeat, &r.ending}) {
            take(*part, mark, space, inner);
        }
    }
    if (!out.rendered) return out;
    out.shortest_mark_us = mark == UINT32_MAX ? 0 : mark;
    out.shortest_space_us = space == UINT32_MAX ? 0 : space;
    out.longest_inner_space_us = inner;
    return out;
}

}  // namespace irp
