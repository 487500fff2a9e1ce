#include "irtool/formats/mode2_columns.h"

#include <gtest/gtest.h>

#include "tests/irtool/formats/rows.h"

namespace {

// Output of Debian's mode2 -m (LIRC 0.10.1), its file driver reading
// `space 1000000`, quivox-ir's NEC frame of address 4, command 8, a space of
// 40000 and a repeat frame; cut where the driver met the end of its file.
const char* const MODE2_NEC =
    "Warning: Running as root.\n"
    "  1000000\n"
    "\n"
    "     9000     4500      560      560      560      560\n"
    "      560     1690      560      560      560      560\n"
    "      560      560      560      560      560      560\n"
    "      560     1690      560     1690      560      560\n"
    "      560     1690      560     1690      560     1690\n"
    "      560     1690      560     1690      560      560\n"
    "      560      560      560      560      560     1690\n"
    "      560      560      560      560      560      560\n"
    "      560      560      560     1690      560     1690\n"
    "      560     1690      560      560      560     1690\n"
    "      560     1690      560     1690      560     1690\n"
    "      560    40000\n"
    "\n"
    "     9000     2250      560";

std::vector<uint32_t> nec_4_8() {
    std::vector<uint32_t> d = {9000, 4500};
    const uint32_t bytes[] = {0x04, 0xFB, 0x08, 0xF7};
    for (uint32_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            d.push_back(560);
            d.push_back((byte >> bit) & 1 ? 1690 : 560);
        }
    }
    d.push_back(560);
    return d;
}

ReadResult read_ok(const std::string& text) {
    ReadResult read = read_as("mode2-m", text);
    EXPECT_TRUE(read.ok) << read.line << ": " << read.error;
    return read;
}

TEST(ReadMode2Columns, ReadsWhatMode2Printed) {
    const ReadResult read = read_ok(MODE2_NEC);
    std::vector<uint32_t> expected = nec_4_8();
    expected.insert(expected.end(), {40000, 9000, 2250, 560});
    EXPECT_EQ(read.signal.durations_us, expected);
    EXPECT_EQ(read.notes,
              std::vector<std::string>{"1000000 us of space before the first pulse left out"});
}

// mode2 marks what it did not expect: its file driver reading pulse 9000,
// space 4500, pulse 560, pulse 300, space 560, space 100, pulse 560, space
// 20000, pulse 560 printed this.
TEST(ReadMode2Columns, FollowsMode2sMarksOfTheUnexpected) {
    const ReadResult read = read_ok(
        "     9000-pulse     4500-space      560-pulse      300      560\n"
        "      100-space      560-pulse    20000-space\n"
        "\n"
        "      560\n");
    EXPECT_EQ(read.signal.durations_us,
              (std::vector<uint32_t>{9000, 4500, 860, 660, 560, 20000, 560}));
    EXPECT_EQ(read.notes,
              std::vector<std::string>{"2 runs joined to the run of the same kind before them"});
}

TEST(ReadMode2Columns, ReadsAPastedPressAndSignedColumns) {
    std::string paste;  // the frame's lines alone, as pasted from MODE2_NEC
    const std::string nec = MODE2_NEC;
    paste =
        nec.substr(nec.find("     9000"), nec.find("      560    40000") - nec.find("     9000"));
    paste += "      560\n";
    const ReadResult read = read_ok(paste);
    EXPECT_EQ(read.signal.durations_us, nec_4_8());
    EXPECT_TRUE(read.notes.empty());

    EXPECT_EQ(read_ok("+9000 -4500 +560 -1690\n+560\n").signal.durations_us,
              (std::vector<uint32_t>{9000, 4500, 560, 1690, 560}));
    EXPECT_EQ(read_ok("9000 -4500 560 -1690 560 # a comment\n").signal.durations_us,
              (std::vector<uint32_t>{9000, 4500, 560, 1690, 560}));
    // A lone value not followed by an empty line is the press itself.
    EXPECT_EQ(read_ok("560\n").signal.durations_us, std::vector<uint32_t>{560});
}

TEST(ReadMode2Columns, RefusesWhatIsNoColumns) {
    const struct {
        const char* text;
        size_t line;
        const char* error;
    } cases[] = {
        {"9000 4500\npulse 560\n", 2,
         "expected a duration in microseconds (N, +N, -N, N-pulse or N-space), not 'pulse'"},
        {"9000 4500 5.6\n", 1,
         "expected a duration in microseconds (N, +N, -N, N-pulse or N-space), not '5.6'"},
        {"-4500 -100\n", 0, "no pulse in the signal"},
        {"Using driver default on device /dev/lirc0\n", 0, "no pulse in the signal"},
    };
    for (const auto& c : cases) {
        const ReadResult read = read_as("mode2-m", c.text);
        EXPECT_FALSE(read.ok) << c.text;
        EXPECT_EQ(read.line, c.line) << c.text;
        EXPECT_EQ(read.error, c.error) << c.text;
    }
}

TEST(LooksLikeMode2Columns, KnowsColumnsOfNumbers) {
    EXPECT_TRUE(looks_like_mode2_columns(MODE2_NEC));
    EXPECT_TRUE(looks_like_mode2_columns("9000 -4500 560\n"));
    // Signed numbers alone are ir-ctl's words, read there the same.
    EXPECT_FALSE(looks_like_mode2_columns("+9000 -4500 +560\n"));
    EXPECT_FALSE(looks_like_mode2_columns("pulse 9000\nspace 4500\n"));
    EXPECT_FALSE(looks_like_mode2_columns("carrier 38000\n9000 4500\n"));
    EXPECT_FALSE(looks_like_mode2_columns("# nothing\n\n"));
}

}  // namespace
