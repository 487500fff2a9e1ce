#include "irtool/formats/global_cache.h"

#include <gtest/gtest.h>

#include "tests/irtool/formats/rows.h"

namespace {

ReadResult read_ok(const std::string& text) {
    ReadResult read = read_as("sendir", text);
    EXPECT_TRUE(read.ok) << read.error;
    return read;
}

// The example code of CommandFusion's guide to Global Caché (its knowledge
// base, "global-cache"): a Samsung frame, address 7 twice and command 6
// with its complement, at 38109 Hz.
TEST(ReadGlobalCache, ReadsAPublishedCodeAsWhatItSends) {
    const ReadResult read = read_ok(
        "sendir,1:1,1,38109,1,1,171,171,21,64,21,64,21,64,21,21,21,21,21,21,21,21,21,21,21,64,21,"
        "64,"
        "21,64,21,21,21,21,21,21,21,21,21,21,21,21,21,64,21,64,21,21,21,21,21,21,21,21,21,21,21,64,"
        "21,21,21,21,21,64,21,64,21,64,21,64,21,64,21,3810\r\n");
    const IrSignal& code = read.signal;
    EXPECT_EQ(code.carrier_hz, 38109u);
    ASSERT_EQ(code.durations_us.size(), 68u);
    // 171 periods of 38109 Hz are 4487 us, 21 are 551, 64 are 1679.
    EXPECT_EQ(code.durations_us[0], 4487u);
    EXPECT_EQ(code.durations_us[1], 4487u);
    EXPECT_EQ(code.durations_us[2], 551u);
    EXPECT_EQ(code.durations_us[3], 1679u);
    EXPECT_EQ(code.durations_us.back(), 99976u);
    uint32_t bytes[4] = {};
    for (size_t bit = 0; bit < 32; ++bit) {
        if (code.durations_us[3 + 2 * bit] > 1000) bytes[bit / 8] |= 1u << (bit % 8);
    }
    EXPECT_EQ(bytes[0], 0x07u);
    EXPECT_EQ(bytes[1], 0x07u);
    EXPECT_EQ(bytes[2], 0x06u);
    EXPECT_EQ(bytes[3], 0xF9u);
    EXPECT_TRUE(read.notes.empty());
}

// Khimo's manual of its iTach Flex driver: B&O's TV Standby at 455 kHz (its
// device's figure is 460571 Hz), 96 periods a mark: 208 us, as B&O sends.
TEST(ReadGlobalCache, ReadsTheCarrierAsGiven) {
    const ReadResult read = read_ok(
        "sendir,1:1,1,460571,1,1,96,1356,96,1356,96,7120,96,1356,96,2796,96,2796,96,2796,96,2796,"
        "96,"
        "2796,96,2796,96,2796,96,2796,96,2796,96,2796,96,2796,96,2796,96,4243,96,2796,96,1356,96,"
        "2796,96,5686,96,15023");
    const IrSignal& code = read.signal;
    EXPECT_EQ(code.carrier_hz, 460571u);
    ASSERT_EQ(code.durations_us.size(), 44u);
    EXPECT_EQ(code.durations_us[0], 208u);
    EXPECT_EQ(code.durations_us[1], 2944u);  // 1356 periods: the 3125 us of a bit less the mark
    EXPECT_EQ(code.durations_us[5], 15459u);
    EXPECT_EQ(code.durations_us.back(), 32618u);
}

TEST(ReadGlobalCache, NotesARepeatAndTakesBlanksRoundTheFields) {
    const ReadResult read = read_ok(" sendir, 1:2 ,10, 38000 ,3,3, 60,15,60,15,60,30\n");
    EXPECT_EQ(read.signal.durations_us, (std::vector<uint32_t>{1579, 395, 1579, 395, 1579, 789}));
    EXPECT_EQ(read.notes,
              std::vector<std::string>{"sent 3 times, again from duration 3; read once"});
}

TEST(ReadGlobalCache, RefusesWhatIsNoSendir) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"sendir,1:1,1,38000,1,1,A,B,C", "the compressed sendir (letters for pairs) is not read"},
        {"sendir,1:1,1,38000,1,1,340",
         "a sendir needs its connector, ID, frequency, repeat, "
         "offset and at least one on and off; it has 7 fields"},
        {"sendir,1:1,1,38000,1,1,340,170,21,21,21",
         "a sendir gives on and off in pairs; it has 5 durations"},
        {"sendir,1:1,1,38000,1,2,340,170,21,21",
         "offset 2 is no odd place of an on value among the "
         "4 durations"},
        {"sendir,1:1,1,38000,1,5,340,170,21,21",
         "offset 5 is no odd place of an on value among the "
         "4 durations"},
        {"sendir,1:1,1,38000,0,1,340,170,21,21", "repeat 0: a sendir is sent at least once"},
        {"sendir,1:1,1,0,1,1,340,170,21,21", "frequency 0: a sendir gives its carrier in hertz"},
        {"sendir,1:1,1,38 kHz,1,1,340,170,21,21", "frequency needs a whole number, not '38 kHz'"},
        {"sendir,11,1,38000,1,1,340,170,21,21", "the connector is MODULE:PORT, not '11'"},
        {"sendir,1:1,1,38000,1,1,340,0,21,21",
         "on and off need carrier periods from 1 to 65535, not '0'"},
        {"sendir,1:1,1,38000,1,1,340,70000,21,21",
         "on and off need carrier periods from 1 to 65535, not '70000'"},
        {"sendir,1:1,1,38000,1,1,340,170,21,21\nsendir,1:1,1,38000,1,1,340,170,21,21",
         "one sendir a file; this line is another"},
        {"completeir,1:1,1", "expected 'sendir,' first"},
    };
    for (const auto& c : cases) {
        const ReadResult read = read_as("sendir", c.text);
        EXPECT_FALSE(read.ok) << c.text;
        EXPECT_EQ(read.error, c.error) << c.text;
    }
}

TEST(LooksLikeGlobalCache, KnowsTheSendirCommand) {
    EXPECT_TRUE(looks_like_global_cache("sendir,1:1,1,38000,1,1,1,1\n"));
    EXPECT_TRUE(looks_like_global_cache("\n  SENDIR,1:1,1,38000,1,1,1,1"));
    EXPECT_FALSE(looks_like_global_cache("sendirx,1:1"));
    EXPECT_FALSE(looks_like_global_cache("0000 006D 0001 0000"));
}

Written write_global_cache(const IrSignal& signal) { return write_as("sendir", signal); }

IrSignal code_of(uint32_t hz, std::vector<uint32_t> d) { return signal_with(hz, std::move(d)); }

TEST(WriteGlobalCache, WritesPeriodsOfTheCarrierAndReadsThemBack) {
    const Written written = write_global_cache(code_of(38000, {9000, 4500, 560, 1690, 560}));
    ASSERT_TRUE(written.ok) << written.why;
    // 100 ms of closing off: 3800 periods.
    EXPECT_EQ(written.text, "sendir,1:1,1,38000,1,1,342,171,21,64,21,3800\n");
    const ReadResult read = read_ok(written.text);
    const std::vector<uint32_t> expected = {9000, 4500, 553, 1684, 553, 100000};
    EXPECT_EQ(read.signal.durations_us, expected);
    // Within half a period of each: a round trip through periods loses no more.
    const IrSignal rc6 = code_of(36000, {2664, 889, 444, 444, 444, 889, 444, 100000});
    const ReadResult back = read_ok(write_global_cache(rc6).text);
    ASSERT_EQ(back.signal.durations_us.size(), rc6.durations_us.size());
    EXPECT_EQ(back.signal.carrier_hz, 36000u);
    for (size_t i = 0; i < rc6.durations_us.size(); ++i) {
        EXPECT_NEAR(double(back.signal.durations_us[i]), double(rc6.durations_us[i]), 14.0) << i;
    }
}

TEST(WriteGlobalCache, RefusesWhatASendirCannotHold) {
    EXPECT_EQ(write_global_cache(code_of(455000 * 2, {200, 3000, 200})).why,
              "a carrier of 910000 Hz is outside a sendir's 15000 to 500000");
    EXPECT_EQ(write_global_cache(code_of(38000, {9000, 2000000, 560})).why,
              "a duration of 2000000 us is more than 65535 periods of 38000 Hz");
    EXPECT_EQ(write_global_cache(code_of(38000, std::vector<uint32_t>(520, 500))).why,
              "the code has 260 on and off pairs; a sendir holds at most 259");
    // convert gives a signal without one a carrier before it writes it.
    EXPECT_EQ(write_global_cache(code_of(0, {900, 450})).why,
              "a carrier of 0 Hz is outside a sendir's 15000 to 500000");
}

}  // namespace
