#include "textsamples/pulse_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/textsamples/text_streams.h"

namespace {

PulseTable read_table(const std::string& content) {
    StringFile file(content);
    PulseTable table;
    read_pulse_table(file.get(), table);
    EXPECT_LT(table.count, PULSE_TABLE_CAPACITY);
    EXPECT_EQ(table.durations[table.count], 0) << "the table ends in 0";
    return table;
}

std::vector<uint16_t> durations_of(const PulseTable& table) {
    return std::vector<uint16_t>(table.durations, table.durations + table.count);
}

struct DurationCase {
    std::string line;
    uint16_t value;  // 777, the line before it, when the line yields no number
};

TEST(ReadPulseTableTest, ReadsADurationLineAfterItsFirstTwoCharacters) {
    const std::vector<DurationCase> cases = {
        {"0: 560 uSec", 560},     // white space after the colon is skipped
        {"1:+560 uSec", 560},     // an explicit sign
        {"1:40000 uSec", 40000},  // the whole unsigned 16-bit range
        {"1:\t\v 42", 42},
        {"ab123", 123},             // the two characters are never examined
        {"  1:9000 uSec", 1},       // two blanks are the two skipped characters
        {"1:-1 uSec", 65535},       // the low 16 bits of the number
        {"1:70000 uSec", 4464},     // 70000 - 65536
        {"1:4294967296", 0},        // 2^32: low 16 bits 0, which ends the table on playback
        {"10:9000 uSec", 777},      // the colon follows the two skipped digits: no number
        {" # not a comment", 777},  // only "#" in the first column makes a comment
        {"carrier 38000", 777},     // the carrier line is case-sensitive
        {"1:", 777},
        {"1", 777},
        {"", 777},
        {"1:- 5", 777},
    };
    for (const DurationCase& c : cases) {
        const PulseTable table = read_table("1:777 uSec\r\n" + c.line + "\r\n");
        EXPECT_EQ(durations_of(table), (std::vector<uint16_t>{777, c.value}))
            << '"' << c.line << '"';
        EXPECT_FALSE(table.has_carrier) << c.line;
    }
}

TEST(ReadPulseTableTest, ALineWithoutANumberBeforeAnyNumberStoresZero) {
    const PulseTable table = read_table("\r\n1:500 uSec\r\n");
    EXPECT_EQ(durations_of(table), (std::vector<uint16_t>{0, 500}));
}

struct CarrierCase {
    std::string content;
    bool has_carrier;
    int32_t carrier;  // when has_carrier
    uint16_t count;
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
    EXPECT_EQ(durations_of(table), (std::vector<uint16_t>{8983, 4517, 561, 0, 559}));

    // A byte 0x1A ends the input.
    EXPECT_EQ(durations_of(read_table("1:100\r\n\x1A"
                                      "0:200\r\n")),
              std::vector<uint16_t>{100});
}

TEST(ReadPulseTableTest, ReadsTheTailOfALongLineAsALineOfItsOwn) {
    // 254 characters of comment, then "xx500": the tail is a duration line.
    const PulseTable table = read_table("#" + std::string(253, '-') + "xx500\r\n1:7\r\n");
    EXPECT_EQ(durations_of(table), (std::vector<uint16_t>{500, 7}));
}

TEST(ReadPulseTableTest, KeepsTheFirst255DurationsAndCountsTheRest) {
    std::string content = "CARRIER 38000\r\n";
    for (int i = 1; i <= 300; ++i) content += "1:" + std::to_string(i) + " uSec\r\n";
    content += "CARRIER 40000\r\n";
    const PulseTable table = read_table(content);
    EXPECT_EQ(table.count, 255);
    EXPECT_EQ(table.dropped, 45u);
    EXPECT_EQ(table.durations[0], 1);
    EXPECT_EQ(table.durations[254], 255);
    EXPECT_EQ(table.carrier, 40000);  // lines past the table are still read

    EXPECT_EQ(read_table(std::string(255, '\n')).dropped, 0u);  // 255 lines just fit
}

}  // namespace
