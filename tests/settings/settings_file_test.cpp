#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "sampling/sample_buffer.h"
#include "tests/support/temp_dir.h"

namespace {

struct LoadCase {
    const char* name;
    std::string content;
    int32_t speed;
    int16_t port;
};

// Whatever the file holds, the values a run starts with.
const LoadCase LOAD_CASES[] = {
    {"empty file", "", 25584, 1},
    {"speed zero", "SPEED = 0\r\n", 25584, 1},
    {"lower-case speed zero", "speed = 0\r\n", 25584, 1},
    {"number right after the equals", "SPEED =30000\r\n", 30000, 1},
    {"blanks after the equals", "SPEED =   30000\r\n", 30000, 1},
    {"tab after the equals", "speed =\t42\n", 42, 1},
    {"text after the number", "SPEED = 30000 rpm\r\n", 30000, 1},
    {"negative speed", "SPEED = -5\r\n", -5, 1},
    {"plus sign", "SPEED = +7\r\n", 7, 1},
    {"mixed case key", "Speed = 30000\r\n", 25584, 1},
    {"no blank before the equals", "SPEED=30000\r\n", 25584, 1},
    {"leading blank", " SPEED = 30000\r\n", 25584, 1},
    {"no number after an earlier speed", "SPEED = 30000\r\nSPEED = abc\r\n", 30000, 1},
    {"no number alone", "SPEED = abc\r\n", 25584, 1},
    {"number on the next line is not read", "SPEED =\r\n30000\r\n", 25584, 1},
    {"later zero wins over an earlier speed", "SPEED = 30000\r\nSPEED = 0\r\n", 25584, 1},
    {"later speed wins", "SPEED = 30000\r\nspeed = 31000\r\n", 31000, 1},
    {"port 2", "LPT = 2\r\n", 25584, 2},
    {"lower-case port 2", "lpt = 2\r\n", 25584, 2},
    {"port 3", "LPT = 3\r\n", 25584, 1},
    {"port 0", "LPT = 0\r\n", 25584, 1},
    {"port -1", "LPT = -1\r\n", 25584, 1},
    {"port without a number keeps 2", "LPT = 2\r\nLPT = x\r\n", 25584, 2},
    {"port then speed among other lines, LF ends",
     "# settings\nLPT = 2\nnoise = 9\nSPEED = 31000\ntrailer\n", 31000, 2},
    {"no line end at the end", "SPEED = 30000\r\nLPT = 2", 30000, 2},
    {"0x1A ends the file", "LPT = 2\r\n\x1aSPEED = 30000\r\n", 25584, 2},
    // The 255th character of a long line starts a chunk of its own.
    {"key at the start of a line's second chunk", std::string(254, 'x') + "SPEED = 30000\r\n",
     30000, 1},
    {"key one character past a chunk start", std::string(253, 'x') + "SPEED = 30000\r\n", 25584, 1},
    // Beyond their types the numbers are held at the limits, never wrapped.
    {"speed beyond 32 bits", "SPEED = 99999999999\r\n", INT32_MAX, 1},
    {"speed below 32 bits", "SPEED = -99999999999\r\n", INT32_MIN, 1},
    {"speed beyond 64 bits", "SPEED = 99999999999999999999999\r\n", INT32_MAX, 1},
    {"port that would wrap onto 2", "LPT = 65538\r\n", 25584, 1},
    {"huge port", "LPT = 99999999999999999999999\r\n", 25584, 1},
};

TEST(LoadSettings, ReadsEveryLineByTheFileRules) {
    for (const LoadCase& c : LOAD_CASES) {
        TempDir dir;
        write_file(dir.file("QUIVOX.INI"), c.content);
        int32_t speed = -1;
        int16_t port = -1;
        load_settings(dir.file("QUIVOX.INI").c_str(), speed, port);
        EXPECT_EQ(speed, c.speed) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
    }
}

TEST(LoadSettings, MissingFileGivesTheDefaults) {
    TempDir dir;
    int32_t speed = 1;
    int16_t port = 2;
    load_settings(dir.file("QUIVOX.INI").c_str(), speed, port);
    EXPECT_EQ(speed, DEFAULT_SPEED_FILE);
    EXPECT_EQ(port, 1);
}

// Runs a test inside a fresh directory, since save_settings writes to the
// current one.
class SaveSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        saved_speed_ = cpu_speed;
        saved_port_ = lpt_port;
    }
    void TearDown() override {
        cpu_speed = saved_speed_;
        lpt_port = saved_port_;
        ASSERT_EQ(chdir(old_cwd_), 0);
    }

    TempDir dir_;
    char old_cwd_[4096] = {};
    int32_t saved_speed_ = 0;
    int16_t saved_port_ = 0;
};

TEST_F(SaveSettings, WritesExactlyTheTwoLinesAndReadsThemBack) {
    struct SaveCase {
        int32_t speed;
        int16_t port;
        std::string bytes;
    };
    const SaveCase cases[] = {
        {25584, 1, "SPEED = 25584\r\nLPT = 1\r\n"},
        {-5, 2, "SPEED = -5\r\nLPT = 2\r\n"},
        {INT32_MIN, 2, "SPEED = -2147483648\r\nLPT = 2\r\n"},
    };
    for (const SaveCase& c : cases) {
        // Whatever the file held before is replaced.
        write_file("QUIVOX.INI", "SPEED = 1\r\nLPT = 2\r\nother line kept by nobody\r\n");
        cpu_speed = c.speed;
        lpt_port = c.port;
        save_settings();
        const std::string written = read_file(dir_.file("QUIVOX.INI"));
        EXPECT_EQ(written, c.bytes) << first_difference(c.bytes, written);

        int32_t speed = 0;
        int16_t port = 0;
        load_settings("QUIVOX.INI", speed, port);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(port, c.port);
    }
    // The default settings make exactly these 24 bytes.
    cpu_speed = 25584;
    lpt_port = 1;
    save_settings();
    const std::vector<uint8_t> expected = {0x53, 0x50, 0x45, 0x45, 0x44, 0x20, 0x3D, 0x20,
                                           0x32, 0x35, 0x35, 0x38, 0x34, 0x0D, 0x0A, 0x4C,
                                           0x50, 0x54, 0x20, 0x3D, 0x20, 0x31, 0x0D, 0x0A};
    EXPECT_EQ(read_bytes(dir_.file("QUIVOX.INI")), expected);
}

TEST_F(SaveSettings, UnopenableFileIsLeftAloneSilently) {
    // A directory in the file's place cannot be opened for writing.
    ASSERT_EQ(mkdir("QUIVOX.INI", 0755), 0);
    cpu_speed = 30000;
    lpt_port = 2;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    save_settings();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cpu_speed, 30000);
    EXPECT_EQ(lpt_port, 2);
}

}  // namespace
