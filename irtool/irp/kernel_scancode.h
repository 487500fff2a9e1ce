// A protocol's parameters as the kernel's decoder reports them: a kernel
// protocol name and a scancode, by a layout expression of the parameters
// (`D<<8|F`), where a condition holds (`S==255-D`); and back, from a
// scancode to the parameters whose frame the kernel reports as it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/environment.h"
#include "irtool/irp/expression.h"
#include "irtool/irp/program.h"
#include "irtool/irp/protocol_file.h"

namespace irp {

struct KernelLayout {
    std::string protocol;
    Pool pool;
    int layout = -1;
    int condition = -1;  // -1: always
};

// False with `why` where the line is no expression of the protocol's
// parameters.
bool compile_kernel_line(const KernelLine& line, const Plan& plan, KernelLayout& out,
                         std::string& why);

// The scancode of `parameters`, where the layout's condition holds.
bool scancode_of(const KernelLayout& k, const std::vector<NamedValue>& parameters,
                 uint64_t& scancode);

// Parameters whose scancode under `k` is `scancode`: the layout's bitfields
// read back from it, the other parameters at their defaults (or least
// values); false when no parameters give that scancode and condition.
bool parameters_of(const KernelLayout& k, const Plan& plan, uint64_t scancode,
                   std::vector<NamedValue>& parameters);

}  // namespace irp
