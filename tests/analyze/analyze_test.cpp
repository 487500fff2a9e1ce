#include "irtool/analyze/analyze.h"

#include <gtest/gtest.h>

#include "tests/analyze/synth.h"

namespace {

TEST(Analyze, Placeholder) { EXPECT_FALSE(analyze::analyze_captures({}).found); }

}  // namespace
