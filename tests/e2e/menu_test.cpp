#include <gtest/gtest.h>

#include "tests/support/program_runner.h"

TEST(Menu, ExitAtOnce) {
    ProgramOptions options;
    options.input = "7\n";
    const ProgramRun run = run_program(options);
    EXPECT_EQ(run.exit_status, 0);
}
