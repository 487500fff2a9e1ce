// The settings file across runs: what a dialog saves is what the next run
// starts with, and a file that cannot be written changes nothing visible.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/control/menu_screen.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramRun run_menu(const TempDir& dir, const std::string& input) {
    ProgramOptions options;
    options.cwd = dir.path();
    options.input = input;
    options.timeout_ms = 20000;
    return run_program(options);
}

TEST(SettingsFile, WhatIsSavedStartsTheNextRun) {
    TempDir dir;
    // Speed typed but not saved, then the port toggled and saved: both land.
    run_menu(dir, "1\nn\n31000\nn\n2\ny\n7\n");
    EXPECT_EQ(read_file(dir.file("QUIVOX.INI")), "SPEED = 31000\r\nLPT = 2\r\n");
    EXPECT_EQ(run_menu(dir, "7\n").out, menu_screen(31000, "LPT2"));

    // A change answered with n lasts for its run only.
    const ProgramRun unsaved = run_menu(dir, "2\nn\n7\n");
    EXPECT_EQ(unsaved.out, menu_screen(31000, "LPT2") + "New Printer Port: 1\n" +
                               "Write to INI file (Y/N)?" + menu_screen(31000, "LPT1"));
    EXPECT_EQ(run_menu(dir, "7\n").out, menu_screen(31000, "LPT2"));
}

TEST(SettingsFile, UnwritableFileIsSilent) {
    TempDir dir;
    // A directory in the file's place: it reads as no settings and cannot
    // be written.
    ASSERT_EQ(mkdir(dir.file("QUIVOX.INI").c_str(), 0755), 0);
    const ProgramRun run = run_menu(dir, "2\ny\n7\n");
    const std::string expected = menu_screen(25584, "LPT1") + "New Printer Port: 2\n" +
                                 "Write to INI file (Y/N)?" + menu_screen(25584, "LPT2");
    EXPECT_EQ(run.out, expected) << first_difference(expected, run.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
