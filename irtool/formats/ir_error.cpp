#include "irtool/formats/ir_error.h"

std::string IrError::text() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + what : what;
}
