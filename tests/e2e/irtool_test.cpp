// quivox-ir over what quivox itself records from the simulated PC's
// built-in remote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/simulated_pc.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramRun quivox_ir(const std::string& cwd, std::vector<std::string> args) {
    ProgramOptions options;
    options.binary = QUIVOX_IR_BINARY;
    options.program_name = "quivox-ir";
    options.cwd = cwd;
    options.args = std::move(args);
    return run_program(options);
}

// Every well-formedness error xmllint finds in `path`; empty when there is none.
std::string xml_errors(const std::string& path) {
    ProgramOptions options;
    options.binary = "/usr/bin/xmllint";
    options.program_name = "xmllint";
    options.args = {"--noout", path};
    const ProgramRun run = run_program(options);
    if (run.exit_status == 127) return "xmllint is missing (package libxml2-utils)";
    return run.exit_status == 0 ? ""
                                : run.err + " (status " + std::to_string(run.exit_status) + ")";
}

class RecordedRemote : public ::testing::Test {
protected:
    void SetUp() override {
        // Menu item 5 records power.txt, item 3 power.bin, from the built-in remote.
        ProgramOptions options;
        options.cwd = dir.path();
        options.input = "5\npower.txt\n3\npower.bin\n7\n";
        const ProgramRun run = run_program(options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        ASSERT_TRUE(file_exists(dir.file("power.txt")));
        ASSERT_TRUE(file_exists(dir.file("power.bin")));
        char expected[64];
        std::snprintf(expected, sizeof expected, "NEC address 0x%02X, command 0x%02X",
                      unsigned(BUILTIN_REMOTE_ADDRESS), unsigned(BUILTIN_REMOTE_COMMAND));
        builtin_frame = expected;
    }
    TempDir dir;
    std::string builtin_frame;
};

TEST_F(RecordedRemote, InfoIdentifiesTheBuiltInRemoteInBothKindsOfFile) {
    const ProgramRun run = quivox_ir(dir.path(), {"info", "power.txt", "power.bin"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const size_t binary = run.out.find("power.bin: binary sample file");
    ASSERT_EQ(run.out.rfind("power.txt: text sample file\n", 0), 0u) << run.out;
    ASSERT_NE(binary, std::string::npos) << run.out;
    // Once for each file, and both at the same place of the signal.
    EXPECT_NE(run.out.find("  frame 1   " + builtin_frame + " at 0.000 ms\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  frame 1   " + builtin_frame + " at 0.000 ms\n", binary),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  runs      34 marks, 33 spaces"), std::string::npos) << run.out;

    const ProgramRun json = quivox_ir(dir.path(), {"info", "--json", "power.bin"});
    EXPECT_EQ(json.exit_status, 0);
    char fields[128];
    std::snprintf(fields, sizeof fields,
                  "\"protocol\":\"NEC\",\"variant\":\"standard\",\"start_us\":0,");
    EXPECT_NE(json.out.find(fields), std::string::npos) << json.out;
    std::snprintf(fields, sizeof fields, "\"address\":%u,\"command\":%u}",
                  unsigned(BUILTIN_REMOTE_ADDRESS), unsigned(BUILTIN_REMOTE_COMMAND));
    EXPECT_NE(json.out.find(fields), std::string::npos) << json.out;
}

TEST_F(RecordedRemote, BinaryFilesAreDecodedAtTheSpeedOfTheOptionElseOfQuivoxIni) {
    write_file(dir.file("QUIVOX.INI"), "SPEED = 51168\r\nLPT = 1\r\n");
    // Twice the speed figure is half the sample rate: every run twice as long.
    const ProgramRun ini = quivox_ir(dir.path(), {"info", "power.bin"});
    EXPECT_NE(ini.out.find("decoded at speed 51168"), std::string::npos) << ini.out;
    EXPECT_NE(ini.out.find("frames    none identified"), std::string::npos) << ini.out;
    EXPECT_NE(ini.out.find("marks     1105 to 17987 us"), std::string::npos) << ini.out;

    const ProgramRun option = quivox_ir(dir.path(), {"info", "--speed", "25584", "power.bin"});
    EXPECT_NE(option.out.find("decoded at speed 25584"), std::string::npos) << option.out;
    EXPECT_NE(option.out.find(builtin_frame), std::string::npos) << option.out;
}

TEST_F(RecordedRemote, PlotsAreWellFormedSvg) {
    const ProgramRun plot = quivox_ir(dir.path(), {"plot", "power.txt", "-o", "power.svg"});
    EXPECT_EQ(plot.exit_status, 0) << plot.err;
    EXPECT_EQ(xml_errors(dir.file("power.svg")), "");
    const std::string svg = read_file(dir.file("power.svg"));
    EXPECT_NE(svg.find(">" + builtin_frame + "</text>"), std::string::npos);

    const ProgramRun raw = quivox_ir(
        dir.path(), {"plot", "--raw", "--from", "0", "--to", "2", "power.bin", "-o", "raw.svg"});
    EXPECT_EQ(raw.exit_status, 0) << raw.err;
    EXPECT_EQ(xml_errors(dir.file("raw.svg")), "");
    EXPECT_NE(read_file(dir.file("raw.svg")).find("class=\"samples\""), std::string::npos);
}

TEST_F(RecordedRemote, ExitStatusesOfAConsoleTool) {
    const ProgramRun usage = quivox_ir(dir.path(), {"info", "--speed", "fast", "power.txt"});
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1) << usage.err;

    const ProgramRun missing = quivox_ir(dir.path(), {"info", "gone.txt", "power.txt"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "quivox-ir: gone.txt: No such file or directory\n");
    EXPECT_NE(missing.out.find(builtin_frame), std::string::npos);

    const ProgramRun help = quivox_ir(dir.path(), {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quivox-ir info", 0), 0u) << help.out;
}

}  // namespace
