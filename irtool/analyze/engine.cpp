#include "irtool/analyze/engine.h"

#include "irtool/irp/notation.h"

namespace analyze {

std::vector<irp::NamedValue> engine_parameters(const Layout& layout,
                                               const std::vector<uint8_t>& payload) {
    std::vector<irp::NamedValue> values;
    for (const Field& f : layout.fields) {
        if (f.name.empty() || f.kind == FieldKind::checksum) continue;
        values.push_back(
            {f.name, int64_t(bits_value(payload, f.first, f.width, layout.msb_first))});
    }
    return values;
}

bool compile_irp(const std::string& irp_text, irp::Plan& plan, std::string& why) {
    irp::Irp parsed;
    if (!irp::parse_irp(irp_text, parsed, why)) return false;
    return irp::compile(std::move(parsed), plan, why);
}

namespace {

void append(std::vector<uint32_t>& out, const std::vector<uint32_t>& part) {
    for (size_t i = 0; i < part.size(); ++i) {
        // A part that ends on its mark meets the next one's mark: one run.
        if (i == 0 && out.size() % 2 == 1) {
            out.back() += part[i];
            continue;
        }
        out.push_back(part[i]);
    }
}

}  // namespace

std::vector<uint32_t> one_press(const irp::Rendering& rendering) {
    std::vector<uint32_t> out;
    append(out, rendering.intro);
    append(out, rendering.repeat);
    append(out, rendering.ending);
    return out;
}

bool render_press(const irp::Plan& plan, const std::vector<irp::NamedValue>& parameters,
                  std::vector<uint32_t>& durations, std::string& why) {
    irp::Rendering rendering;
    if (!irp::render(plan, parameters, rendering, why)) return false;
    durations = one_press(rendering);
    return true;
}

}  // namespace analyze
