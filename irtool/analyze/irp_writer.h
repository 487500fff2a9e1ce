// A structure and its fields written in the field's IRP notation, as the
// protocol engine parses it: carrier, unit and bit order, the bit coding, the frames with their
// fields, the repeat, checksums as definitions and the parameters with their
// ranges (the fixed ones with their values as defaults).
#pragma once

#include <string>

#include "irtool/analyze/fields.h"
#include "irtool/analyze/structure.h"

namespace analyze {

std::string write_irp(const Structure& structure, const Layout& layout);

// A number as IRP writes it: no exponent, no trailing zeros, at most
// `decimals` decimals ("564", "562.5", "38.005").
std::string irp_number(double value, int decimals = 3);

// One duration: in units where it is a whole number of them ("16", "-8"),
// else in microseconds, or milliseconds from 10 ms up ("4500u", "-40m").
std::string irp_duration(const Duration& d);

// The expression of `width` payload bits from `first` in terms of the
// layout's fields ("F", "F:4:4", "(A:4+B:4*16)").
std::string bits_expression(const Layout& layout, int first, int width);

}  // namespace analyze
