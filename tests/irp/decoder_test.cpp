#include "irtool/irp/decoder.h"

#include <gtest/gtest.h>

#include "irp_signals.h"

namespace {

}  // namespace
