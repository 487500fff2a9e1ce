// Menu item 1 on the simulated PC: the measured figure follows the virtual
// access time, and the measurement touches only the timer and 0x378.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

// The figure in "Computed CPU Speed: %ld", or -1.
long computed_speed(const std::string& out) {
    const std::string label = "Computed CPU Speed: ";
    const size_t at = out.find(label);
    if (at == std::string::npos) return -1;
    return std::strtol(out.c_str() + at + label.size(), nullptr, 10);
}

ProgramRun calibrate(const TempDir& dir, const std::string& access_ns, bool trace) {
    ProgramOptions options;
    options.input = "1\ny\nn\n7\n";
    options.cwd = dir.path();
    if (!access_ns.empty()) options.env.push_back({"QUIVOX_SIM_ACCESS_NS", access_ns});
    if (trace) options.env.push_back({"QUIVOX_SIM_TRACE", dir.file("trace.txt")});
    return run_program(options);
}

TEST(Calibration, MeasuresTheDefaultSpeedAndTwiceItAtTwiceTheAccessTime) {
    TempDir dir;
    const ProgramRun normal = calibrate(dir, "", false);
    ASSERT_EQ(normal.exit_status, 0) << normal.err;
    EXPECT_NE(normal.out.find("Computing CPU Speed...\nComputed CPU Speed: 25584\n"),
              std::string::npos)
        << normal.out;

    const ProgramRun slow = calibrate(dir, "3347", false);
    ASSERT_EQ(slow.exit_status, 0) << slow.err;
    EXPECT_NEAR(computed_speed(slow.out), 2 * 25584, 32) << slow.out;
}

// With the second port selected the measurement still writes only 0 to
// 0x378, 12,800 times, inside one masked span.
TEST(Calibration, WritesOnlyToTheFirstPortWhateverIsSelected) {
    TempDir dir;
    write_file(dir.file("QUIVOX.INI"), "SPEED = 25584\r\nLPT = 2\r\n");
    const ProgramRun r = calibrate(dir, "", true);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_NE(r.out.find("Current=LPT2"), std::string::npos) << r.out;

    std::istringstream trace(read_file(dir.file("trace.txt")));
    std::set<std::string> ports;
    long writes_378 = 0, masks = 0, unmasks = 0;
    for (std::string line; std::getline(trace, line);) {
        std::istringstream fields(line);
        std::string op, port, value, count;
        fields >> op >> port >> value >> count;
        if (op == "mask") ++masks;
        if (op == "unmask") ++unmasks;
        if (op != "in" && op != "out") continue;
        ports.insert(port);
        if (port == "0x378") {
            EXPECT_EQ(value, "0x00") << line;
            writes_378 += count.empty() ? 1 : std::strtol(count.c_str() + 1, nullptr, 10);
        }
    }
    EXPECT_EQ(ports, (std::set<std::string>{"0x40", "0x43", "0x378"}));
    EXPECT_EQ(writes_378, 16 * 800);
    EXPECT_EQ(masks, 1);
    EXPECT_EQ(unmasks, 1);
}

}  // namespace
