// The analysis through the protocol engine: its IRP compiled, a payload's
// fields as the engine's parameters, and what the engine renders for them,
// laid out as the analysis reads a capture (one press: the intro, then the
// repeat once).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/analyze/fields.h"
#include "irtool/irp/environment.h"
#include "irtool/irp/program.h"
#include "irtool/irp/renderer.h"

namespace analyze {

// The parameters the engine takes for `payload`: every field the layout
// names, checksums apart (the IRP's definitions compute them).
std::vector<irp::NamedValue> engine_parameters(const Layout& layout,
                                               const std::vector<uint8_t>& payload);

// `irp_text` parsed and compiled; false with `why` when the engine refuses it.
bool compile_irp(const std::string& irp_text, irp::Plan& plan, std::string& why);

// One press as a capture holds it: the intro, then the repeat once; an
// ending, where the protocol has one, after it. Runs of one kind where two
// parts meet are joined.
std::vector<uint32_t> one_press(const irp::Rendering& rendering);

// The press `parameters` make through `plan`; false with `why`.
bool render_press(const irp::Plan& plan, const std::vector<irp::NamedValue>& parameters,
                  std::vector<uint32_t>& durations, std::string& why);

}  // namespace analyze
