#include "irtool/formats/remote.h"

#include <gtest/gtest.h>

#include "irtool/formats/load.h"
#include "tests/irtool/formats/rows.h"

namespace {

// A universal remote's library, as the Flipper's hold them: one name for
// the codes of several devices, and one signal the Flipper refuses.
const char* const LIBRARY =
    "Filetype: IR library file\nVersion: 1\n"
    "#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n"
    "#\nname: Vol up\ntype: raw\nfrequency: 36000\nduty_cycle: 0.5\ndata: 2400 600 1200 600\n"
    "#\nname: Power\ntype: parsed\nprotocol: Samsung32\naddress: 07 00 00 00\n"
    "command: 02 00 00 00\n"
    "#\nname: Mute\ntype: parsed\nprotocol: RC5\naddress: 00 00 00 00\ncommand: 4C 00 00 00\n";

TEST(TakeRemoteCode, PicksTheFirstOrTheOneNamedAndSaysWhich) {
    const ReadResult first = read_as("flipper", LIBRARY);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.signal.durations_us.size(), 67u);  // NEC 4, 8
    EXPECT_EQ(first.notes, std::vector<std::string>{"4 codes; the first, Power, read"});

    const ReadResult vol = read_as("flipper", LIBRARY, "Vol up");
    ASSERT_TRUE(vol.ok) << vol.error;
    EXPECT_EQ(vol.signal.durations_us, (std::vector<uint32_t>{2400, 600, 1200, 600}));
    EXPECT_EQ(vol.signal.carrier_hz, 36000u);
    EXPECT_DOUBLE_EQ(vol.duty_cycle, 0.5);
    EXPECT_TRUE(vol.notes.empty());

    // A name given twice: the first of them, said with their lines.
    const ReadResult power = read_as("flipper", LIBRARY, "Power");
    ASSERT_TRUE(power.ok) << power.error;
    EXPECT_EQ(power.signal.durations_us, first.signal.durations_us);
    EXPECT_EQ(power.notes,
              std::vector<std::string>{"2 codes are named Power (lines 4, 16); the first read"});

    // A name the file has not: the names it has, each once.
    const ReadResult none = read_as("flipper", LIBRARY, "Play");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.line, 26u);  // the last
    EXPECT_EQ(none.error, "no code named Play; its 3 names are 'Power', 'Vol up', 'Mute'");
    // A code the Flipper refuses is refused alone, with its line.
    const ReadResult mute = read_as("flipper", LIBRARY, "Mute");
    EXPECT_FALSE(mute.ok);
    EXPECT_EQ(mute.line, 22u);  // its name
    EXPECT_EQ(mute.error, "code Mute: RC5 command 0x4C is wider than its 6 bits");
}

TEST(LoadCodes, ReadsARemoteWholeAndAnyOtherFileAsOneCode) {
    std::vector<LoadedCode> codes;
    IrError error;
    ASSERT_TRUE(load_codes(LIBRARY, BY_CONTENT, {}, codes, error)) << error.what;
    ASSERT_EQ(codes.size(), 4u);
    const char* names[] = {"Power", "Vol up", "Power", "Mute"};
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i].name, names[i]);
        EXPECT_EQ(codes[i].ok, i != 3) << names[i];
        if (codes[i].ok) {
            EXPECT_EQ(codes[i].loaded.format, format_named("flipper"));
        }
    }
    EXPECT_EQ(codes[0].reading.protocol, "NEC1");
    EXPECT_EQ(codes[2].reading.protocol, "NECx2");
    EXPECT_TRUE(codes[1].reading.empty());
    EXPECT_EQ(codes[3].error.line, 22u);

    // --code: that one alone, with its reading.
    ReadRequest request;
    request.code = "Power";
    ASSERT_TRUE(load_codes(LIBRARY, BY_CONTENT, request, codes, error)) << error.what;
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].reading.protocol, "NEC1");

    // Any other format: one code, unnamed, as load_sample_content gives it.
    ASSERT_TRUE(load_codes("pulse 900\nspace 450\npulse 560\n", BY_CONTENT, {}, codes, error));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].name, "");
    EXPECT_EQ(codes[0].loaded.signal.carrier_hz, ASSUMED_CARRIER_HZ);

    EXPECT_FALSE(load_codes("Filetype: IR signals file\nVersion: 2\n", BY_CONTENT, {}, codes,
                            error));
    EXPECT_EQ(error.what, "expected 'Version: 1', not 'Version: 2'");
    EXPECT_FALSE(load_codes("Filetype: IR signals file\nVersion: 1\n", BY_CONTENT, {}, codes,
                            error));
    EXPECT_EQ(error.what, "the remote has no code");
}

}  // namespace
