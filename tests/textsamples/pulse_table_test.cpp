#include "textsamples/pulse_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/textsamples/text_streams.h"
#include "textsamples/duration_line.h"

namespace {

PulseTable read_table(const std::string& content) {
    StringFile file(content);
    PulseTable table;
    read_pulse_table(file.get(), table);
    EXPECT_LE(table.count, MAX_PULSE_DURATIONS);
    EXPECT_EQ(table.durations.size(), table.count + size_t{1});
    EXPECT_EQ(table.durations.back(), 0u) << "the table ends in 0";
    return table;
}

std::vector<uint32_t> durations_of(const PulseTable& table) {
    return std::vector<uint32_t>(table.durations.begin(), table.durations.begin() + table.count);
}

struct DurationCase {
    std::string line;
    uint32_t value;  // 777, the line before it, when the line yields no number
};

TEST(ReadPulseTableTest, ReadsADurationLineAfterItsFirstTwoCharacters) {
    const std::vector<DurationCase> cases = {
        {"0: 560 uSec", 560},  // white space after the colon is skipped
        {"1:+560 uSec", 560},  // an explicit sign
        {"1:40000 uSec", 40000},
        {"1:\t\v 42", 42},
        {"ab123", 123},        // the two characters are never examined
        {"  1:9000 uSec", 1},  // two blanks are the two skipped characters
        {"1:65535 uSec", 65535},
        // 65536 to 2^32 - 1 are kept whole: the gaps between a held
        // button's frames are 75 to 110 ms.
        {"1:65536 uSec", 65536},
        {"0:89584 uSec", 89584},
        {"1:4294967295 uSec", 4294967295u},
        {"1:+4294967295", 4294967295u},
        // A negative number, or one past 32 bits, keeps its low 16 bits as
        // it always did: of the two's complement, of the value past 2^32.
        {"1:-1 uSec", 65535},
        {"1:-70000 uSec", 61072},           // 2 x 65536 - 70000
        {"1:-4294967295 uSec", 1},          // -(2^32 - 1)
        {"1:4294967296", 0},                // 2^32: 0, which ends the table on playback
        {"1:4295037296 uSec", 4464},        // 2^32 + 70000
        {"1:99999999999999999999", 65535},  // past 64 bits: 10^20 - 1, 10^20 a multiple of 2^16
        {"10:9000 uSec", 777},              // the colon follows the two skipped digits: no number
        {" # not a comment", 777},          // only "#" in the first column makes a comment
        {"carrier 38000", 777},             // the carrier line is case-sensitive
        {"1:", 777},
        {"1", 777},
        {"", 777},
        {"1:- 5", 777},
    };
    for (const DurationCase& c : cases) {
        const PulseTable table = read_table("1:777 uSec\r\n" + c.line + "\r\n");
        EXPECT_EQ(durations_of(table), (std::vector<uint32_t>{777, c.value}))
            << '"' << c.line << '"';
        EXPECT_FALSE(table.has_carrier) << c.line;
    }
}

TEST(ReadPulseTableTest, ALineWithoutANumberBeforeAnyNumberStoresZero) {
    const PulseTable table = read_table("\r\n1:500 uSec\r\n");
    EXPECT_EQ(durations_of(table), (std::vector<uint32_t>{0, 500}));
}

struct CarrierCase {
    std::string content;
    bool has_carrier;
    int32_t carrier;  // when has_carrier
    uint32_t count;
};

TEST(ReadPulseTableTest, TakesTheCarrierFromTheNumberAfterTheFirstWord) {
    const std::vector<CarrierCase> cases = {
        {"CARRIER 38000\r\n", true, 38000, 0},
        {"CARRIERS 38000\r\n", true, 38000, 0},
        {"CARRIER 38000 Hz\r\n", true, 38000, 0},
        {"CARRIER\t-5\r\n", true, -5, 0},
        {"CARRIER38000\r\n", false, 0, 0},  // the first word swallows the digits
        {"CARRIER\r\n", false, 0, 0},
        {"CARRIER 99999999999\r\n", true, 2147483647, 0},  // held at the 32-bit range
        {"carrier 38000\r\n", false, 0, 1},                // a duration line
        {" CARRIER 38000\r\n", false, 0, 1},               // so is this
        // The last carrier line that gives a number wins, wherever it stands.
        {"CARRIER 36000\r\n1:9000\r\n0:4500\r\nCARRIER 40000\r\nCARRIER x\r\n", true, 40000, 2},
        {"# CARRIER 36000\r\n", false, 0, 0},
    };
    for (const CarrierCase& c : cases) {
        const PulseTable table = read_table(c.content);
        EXPECT_EQ(table.has_carrier, c.has_carrier) << c.content;
        if (c.has_carrier) {
            EXPECT_EQ(table.carrier, c.carrier) << c.content;
        }
        EXPECT_EQ(table.count, c.count) << c.content;
    }
}

TEST(ReadPulseTableTest, LeavesTheCarrierAloneWithoutACarrierLine) {
    StringFile file("1:100\r\n");
    PulseTable table;
    table.carrier = 1234;
    read_pulse_table(file.get(), table);
    EXPECT_EQ(table.carrier, 1234);
    EXPECT_FALSE(table.has_carrier);
}

TEST(ReadPulseTableTest, ReadsARecordedFileAsTheTextFileRulesSay) {
    const std::string recorded =
        "# QUIVOX by Velmarck\r\n"
        "# https://quivox.example.org/\r\n"
        "# Sample recorded on: Thu Mar 05 14:07:09 1998\r\n"
        "CARRIER 38033\r\n"
        "1:8983 uSec\r\n"
        "0:4517 uSec\n"  // a bare LF works as well
        "1:561 uSec\r\n"
        "0:0 uSec\r\n"  // read and counted, though it ends the table on playback
        "1:559 uSec";   // a last line without a line end counts
    const PulseTable table = read_table(recorded);
    EXPECT_EQ(table.carrier, 38033);
    EXPECT_EQ(durations_of(table), (std::vector<uint32_t>{8983, 4517, 561, 0, 559}));

    // A byte 0x1A ends the input.
    EXPECT_EQ(durations_of(read_table("1:100\r\n\x1A"
                                      "0:200\r\n")),
              std::vector<uint32_t>{100});
}

TEST(ReadPulseTableTest, ReadsTheTailOfALongLineAsALineOfItsOwn) {
    // 254 characters of comment, then "xx500": the tail is a duration line.
    const PulseTable table = read_table("#" + std::string(253, '-') + "xx500\r\n1:7\r\n");
    EXPECT_EQ(durations_of(table), (std::vector<uint32_t>{500, 7}));
}

TEST(ReadPulseTableTest, KeepsEveryDurationUpToItsBoundAndCountsTheRest) {
    // Files of a held button or an air conditioner: far past 255 entries.
    std::string content = "CARRIER 38000\r\n";
    for (int i = 1; i <= 600; ++i) content += "1:" + std::to_string(i * 1000) + " uSec\r\n";
    PulseTable table = read_table(content);
    EXPECT_EQ(table.count, 600u);
    EXPECT_EQ(table.dropped, 0u);
    EXPECT_EQ(table.durations[255], 256000u);
    EXPECT_EQ(table.durations[599], 600000u);

    // Past the bound the lines are still read, counted and left out.
    content = "CARRIER 38000\r\n" + std::string(MAX_PULSE_DURATIONS - 1, '\n') +
              "1:4000\r\n1:5000\r\n" + std::string(7, '\n') + "CARRIER 40000\r\n";
    table = read_table(content);
    EXPECT_EQ(table.count, MAX_PULSE_DURATIONS);
    EXPECT_EQ(table.dropped, 8u);
    EXPECT_EQ(table.durations[MAX_PULSE_DURATIONS - 1], 4000u);
    EXPECT_EQ(table.carrier, 40000);

    EXPECT_EQ(read_table(std::string(MAX_PULSE_DURATIONS, '\n')).dropped, 0u);  // just fits
}

TEST(PlayedDurationsTest, EndAtTheFirstZeroEntry) {
    const struct {
        std::string content;
        std::vector<uint32_t> played;
    } cases[] = {
        {"", {}},
        {"CARRIER 38000\r\n1:9000 uSec\r\n0:4500 uSec\r\n", {9000, 4500}},
        // A 0 ends playback; what follows it is not played.
        {"1:9000\r\n0:0\r\n1:560\r\n", {9000}},
        {"1:0\r\n0:560\r\n", {}},
        // A line without a number before any with one stores 0 too.
        {"\r\n1:560\r\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(played_durations(read_table(c.content)), c.played) << c.content;
    }
}

}  // namespace

// The table of a signal is the one its written duration lines read back as,
// whatever the durations, past the bound included.
TEST(PulseTableOfTest, IsWhatTheReaderMakesOfTheWrittenLines) {
    const std::vector<std::vector<uint32_t>> cases = {
        {},
        {9000, 4500, 560},
        {560, 0, 560},  // a 0 is kept: playback ends there
        {4294967295u, 65536, 65535, 1},
        std::vector<uint32_t>(MAX_PULSE_DURATIONS + 3, 560),
    };
    for (const std::vector<uint32_t>& durations : cases) {
        std::string content = "CARRIER 38000\r\n";
        for (size_t i = 0; i < durations.size(); ++i) {
            char line[DURATION_LINE_CHARS];
            content.append(line, format_duration_line(i % 2 == 0 ? 1 : 0, durations[i], line));
        }
        const PulseTable read = read_table(content);
        const PulseTable made = pulse_table_of(durations);
        EXPECT_EQ(made.durations, read.durations) << durations.size() << " durations";
        EXPECT_EQ(made.count, read.count);
        EXPECT_EQ(made.dropped, read.dropped);
    }
}
