// The menu loop as a user meets it: the screen, the choices that do nothing,
// answers that are not numbers and the end of input.

#include <gtest/gtest.h>

#include <string>

#include "tests/control/menu_screen.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramRun run_menu(const TempDir& dir, const std::string& input) {
    ProgramOptions options;
    options.cwd = dir.path();
    options.input = input;
    options.timeout_ms = 10000;
    return run_program(options);
}

TEST(Menu, ShowsTheSettingsOfTheFile) {
    struct Case {
        const char* settings;  // nullptr: no settings file
        long speed;
        const char* port;
    };
    const Case cases[] = {
        {nullptr, 25584, "LPT1"},
        {"SPEED = 30000\r\nLPT = 2\r\n", 30000, "LPT2"},
        {"LPT = 2\n", 25584, "LPT2"},
        {"SPEED = -5\nLPT = 7\n", -5, "LPT1"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.settings != nullptr) write_file(dir.file("QUIVOX.INI"), c.settings);
        const ProgramRun run = run_menu(dir, "7\n");
        const std::string expected = menu_screen(c.speed, c.port);
        EXPECT_EQ(run.out, expected) << first_difference(expected, run.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_status, 0);
        // Exit saves nothing.
        if (c.settings == nullptr) {
            EXPECT_FALSE(file_exists(dir.file("QUIVOX.INI")));
        }
    }
}

// Answers that choose no item show the menu again, silently, until 7 or the
// end of input ends the program with status 0.
TEST(Menu, ChoicesThatDoNothingBringTheMenuBack) {
    struct Case {
        const char* input;
        int menus;
    };
    const Case cases[] = {
        {"0\n7\n", 2},
        {"8\n7\n", 2},
        {"-1\n7\n", 2},
        // Empty lines are skipped while waiting for a number.
        {"\n\n   \n7\n", 1},
        // What follows the 7 on its line is never read.
        {"7 and more\n", 1},
        {"7", 1},
        // Beyond 16 bits a choice is no item; it is not wrapped onto 7 or 1.
        {"65543\n-65529\n65537\n7\n", 4},
        {"99999999999999999999999\n7\n", 2},
        // Not a number: the menu comes back once and the rest of that line
        // is thrown away, the 7 on it included.
        {"abc def\n7\n", 2},
        {"x 7\n7\n", 2},
        {"+\n7\n", 2},
        // The end of input ends the program as 7 does.
        {"", 1},
        {"\n\n", 1},
        {"0\n", 2},
        {"abc", 2},
        {"abc\n", 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ProgramRun run = run_menu(dir, c.input);
        const std::string expected = menu_screens(c.menus, 25584, "LPT1");
        EXPECT_FALSE(run.timed_out) << '"' << c.input << '"';
        EXPECT_EQ(run.out, expected) << '"' << c.input << "\"\n"
                                     << first_difference(expected, run.out);
        EXPECT_EQ(run.exit_status, 0) << '"' << c.input << '"';
        EXPECT_EQ(run.err, "") << '"' << c.input << '"';
    }
}

}  // namespace
