// The raw signals of a Flipper-IRDB file (name, frequency and data lines),
// for the tests' real captures and the corpus survey; parsed signals (a
// protocol and its address and command) are left out.
#pragma once

#include <string>
#include <vector>

#include "irtool/analyze/analyze.h"

namespace flipper {

std::vector<analyze::Capture> read_raw_signals(const std::string& path);

}  // namespace flipper
