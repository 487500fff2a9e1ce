#include "irtool/commands/options.h"

#include <gtest/gtest.h>

#include "tests/irtool/manual.h"

namespace {

// A new option is one row of the table; the manual must name it too.
TEST(OptionTable, TheManualNamesEveryOption) {
    const std::string manual = quivox_ir_manual();
    ASSERT_FALSE(manual.empty()) << QUIVOX_IR_MANUAL;
    for (const Option& option : option_table()) {
        for (const char* name : option.names) EXPECT_TRUE(manual_names(manual, name)) << name;
        if (option.unlisted != nullptr) {
            EXPECT_TRUE(manual_names(manual, option.unlisted)) << option.unlisted;
        }
    }
    for (const Command* command : command_table()) {
        EXPECT_TRUE(manual_names(manual, command->name)) << command->name;
    }
}

}  // namespace
