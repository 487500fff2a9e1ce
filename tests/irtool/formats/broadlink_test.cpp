#include "irtool/formats/broadlink.h"

#include <gtest/gtest.h>

#include "tests/irtool/formats/rows.h"

namespace {

// Published codes learned by Broadlink devices, from the SmartIR project
// (smartHomeHub/SmartIR): codes/media_player/1060.json, Samsung UE40F6500,
// "off"; codes/media_player/1000.json, Philips 26PFL560H, "off".
const char* const SAMSUNG_OFF =
    "JgBGAJOVEDoQOhA6DxYPFhAVEBUQFRA6ETkROREUERQRFBEUEBUQFREUERQRORE5EBUQFRE5ETkRORE5ERUQFRA6"
    "DzsPFhAADQUAAA==";
const char* const PHILIPS_OFF = "JgAaAB0dOx4cHhweHR4cHhw8HR0dHhweOzsdAA0FAAAAAAAAAAAAAAAAAAA=";

// The bytes of a pulse-distance frame (NEC's and Samsung's bits: a long space
// is a 1), least significant bit first, after a header mark and space.
std::vector<uint32_t> frame_bytes(const std::vector<uint32_t>& d, size_t count) {
    std::vector<uint32_t> bytes(count, 0);
    for (size_t bit = 0; bit < count * 8 && 3 + 2 * bit < d.size(); ++bit) {
        if (d[3 + 2 * bit] > 1000) bytes[bit / 8] |= 1u << (bit % 8);
    }
    return bytes;
}

ReadResult read_ok(const std::string& text) {
    ReadResult read = read_as("broadlink", text);
    EXPECT_TRUE(read.ok) << read.error;
    return read;
}

// The unit is 1/32768 s: the Samsung code's header (147 and 149 units) comes
// out at 4486 and 4547 us and its bits at 2258 and 1159 us a period, within
// 1 % of Samsung's 4500, 4500, 2250 and 1120 (with 32.84 us a unit, as
// python-broadlink converts, they would be 7 to 8 % longer).
TEST(ReadBroadlink, ReadsAPublishedCodeAsWhatItSends) {
    const ReadResult read = read_ok(SAMSUNG_OFF);
    const std::vector<uint32_t>& d = read.signal.durations_us;
    ASSERT_EQ(d.size(), 68u);
    EXPECT_EQ(d[0], 4486u);
    EXPECT_EQ(d[1], 4547u);
    EXPECT_EQ(d[2] + d[3], 488u + 1770u);  // 16 and 58 units
    EXPECT_EQ(d.back(), 101715u);          // 0x00 0x0D 0x05: 3333 units
    // Samsung's address 7 twice, then its discrete power off, 0x98, and the
    // complement.
    EXPECT_EQ(frame_bytes(d, 4), (std::vector<uint32_t>{0x07, 0x07, 0x98, 0x67}));
    EXPECT_EQ(read.signal.carrier_hz, 0u);
    EXPECT_TRUE(read.notes.empty());  // the zeros after the durations are the packet's padding
}

TEST(ReadBroadlink, ReadsBase64HexadecimalAndHomeAssistantsPrefixAlike) {
    const std::vector<uint32_t> philips = read_ok(PHILIPS_OFF).signal.durations_us;
    // RC5 halves of 889 us, at 28 to 30 units; the packet's closing space last.
    const std::vector<uint32_t> expected = {885, 885, 1801, 916, 854,  916,  854, 916,
                                            885, 916, 854,  916, 854,  1831, 885, 885,
                                            885, 916, 854,  916, 1801, 1801, 885, 101715};
    EXPECT_EQ(philips, expected);
    const std::string hex =
        "26001a001d1d3b1e1c1e1c1e1d1e1c1e1c3c1d1d1d1e1c1e3b3b1d000d050000000000000000000000000000";
    EXPECT_EQ(read_ok(hex).signal.durations_us, expected);
    EXPECT_EQ(read_ok("b64:" + std::string(PHILIPS_OFF)).signal.durations_us, expected);
    // Wrapped over lines, as YAML may hold it.
    EXPECT_EQ(read_ok("JgAaAB0dOx4cHhweHR4cHhw8HR0d\n  HhweOzsdAA0FAAAAAAAAAAAAAAAAAAA=\n")
                  .signal.durations_us,
              expected);
}

// A code made by a script after python-broadlink's first protocol notes
// (gist flowolf/5a9da750c091e846c3d2e442f5bdfb75, "power_off"), which put
// the bytes 0x0D 0x05 after the durations.
TEST(ReadBroadlink, TakesTheBareClosingBytesAsTheEnd) {
    const ReadResult read = read_ok(
        "JgBGAJSUEjcSNxI3EhISEhISEhISEhI3EjcSNxISEhISEhISEhISEhISEhISNxI3EhISEhI3EjcSNxI3EhISEhI3"
        "EjcSEhIABaQNBQ==");
    const std::vector<uint32_t>& d = read.signal.durations_us;
    ASSERT_EQ(d.size(), 68u);
    EXPECT_EQ(d.back(), 44067u);  // 0x05A4 units
    EXPECT_EQ(frame_bytes(d, 4), (std::vector<uint32_t>{0x07, 0x07, 0x98, 0x67}));
    EXPECT_TRUE(read.notes.empty());
    // The same bytes as the last two durations.
    const ReadResult inside = read_ok("JgAIABAQEAAFpA0F");
    EXPECT_EQ(inside.signal.durations_us, (std::vector<uint32_t>{488, 488, 488, 44067}));
    EXPECT_EQ(inside.notes,
              std::vector<std::string>{"the closing bytes 0x0D 0x05 taken as the end of the code"});
}

TEST(ReadBroadlink, RefusesWhatIsNoInfraredPacket) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"sgAEAAwNDA0=", "a radio code (433 MHz), not infrared"},
        {"1wAEAAwNDA0=", "a radio code (315 MHz), not infrared"},
        {"JQAEAAwNDA0=", "not a Broadlink infrared packet: its first byte is 0x25, not 0x26"},
        {"JgAQAAwNDA0=", "the packet announces 16 bytes of durations and holds 4"},
        {"JgADAAwNAA==", "the packet's durations end within a long one (0x00 and two bytes)"},
        {"JgA=", "the packet ends within its 4 header bytes"},
        {"JgADAAAAAA==", "no pulse in the signal"},
        {"sendir,1:1,1,38000,1,1,1,1",
         "a Broadlink code is base64 or hexadecimal digits, and this is neither"},
    };
    for (const auto& c : cases) {
        const ReadResult read = read_as("broadlink", c.text);
        EXPECT_FALSE(read.ok) << c.text;
        EXPECT_EQ(read.error, c.error) << c.text;
    }
}

TEST(ReadBroadlink, NotesARepeatCountAndBytesAfterTheDurations) {
    const ReadResult read = read_ok("JgIEABAQEBABAg==");
    EXPECT_EQ(read.signal.durations_us, (std::vector<uint32_t>{488, 488, 488, 488}));
    const std::vector<std::string> notes = {
        "the packet asks for 2 more sendings; the code is read once",
        "2 bytes after the durations passed over"};
    EXPECT_EQ(read.notes, notes);
}

TEST(LooksLikeBroadlink, KnowsBase64AndHexadecimalPackets) {
    EXPECT_TRUE(looks_like_broadlink(SAMSUNG_OFF));
    EXPECT_TRUE(looks_like_broadlink("b64:JgAIABAQEAAFpA0F\n"));
    EXPECT_TRUE(looks_like_broadlink("260008001010100005a40d05"));
    EXPECT_TRUE(looks_like_broadlink("sgAEAAwNDA0="));                    // refused by the reader
    EXPECT_FALSE(looks_like_broadlink("0000 006D 0001 0000 0010 0020"));  // Pronto
    EXPECT_FALSE(looks_like_broadlink("pulse 9000\nspace 4500\n"));
    EXPECT_FALSE(looks_like_broadlink("9000 4500 560 560"));
}

IrSignal code_of(std::vector<uint32_t> d, uint32_t hz = 0) {
    return signal_with(hz, std::move(d));
}

Written write_broadlink(const IrSignal& signal, BroadlinkText form) {
    return write_as(form == BroadlinkText::base64 ? "broadlink" : "broadlink-hex", signal);
}

// A learned packet (without its padding) read and written again is the same
// bytes: a unit of 30.5 us rounds to whole microseconds and back.
TEST(WriteBroadlink, WritesALearnedCodeBackByteForByte) {
    const std::string learned =
        "JgBGAJOVEDoQOhA6DxYPFhAVEBUQFRA6ETkROREUERQRFBEUEBUQFREUERQRORE5EBUQFRE5ETkRORE5ERUQFRA6"
        "DzsPFhAADQU=";
    const Written base64 = write_broadlink(read_ok(learned).signal, BroadlinkText::base64);
    ASSERT_TRUE(base64.ok) << base64.why;
    EXPECT_EQ(base64.text, learned + "\n");
    const Written hex = write_broadlink(read_ok(PHILIPS_OFF).signal, BroadlinkText::hex);
    ASSERT_TRUE(hex.ok) << hex.why;
    EXPECT_EQ(hex.text, "26001a001d1d3b1e1c1e1c1e1d1e1c1e1c3c1d1d1d1e1c1e3b3b1d000d05\n");
}

TEST(WriteBroadlink, ClosesACodeThatEndsOnAMarkWithTheLearnedSpace) {
    const Written written =
        write_broadlink(code_of({9000, 4500, 560, 1690, 560, 40000, 20}), BroadlinkText::hex);
    ASSERT_TRUE(written.ok) << written.why;
    // 9000 us: 294.9 units; 40000: 1310.7; 20: 0.66, and a mark is at least 1.
    EXPECT_EQ(written.text, "26000e000001279312371200051f01000d05\n");
    EXPECT_EQ(read_ok(written.text).signal.durations_us,
              (std::vector<uint32_t>{9003, 4486, 549, 1678, 549, 40009, 31, 101715}));
}

TEST(WriteBroadlink, RefusesDurationsPastTwoSecondsAndNotesTheCarrier) {
    const Written long_space =
        write_broadlink(code_of({9000, 2000000, 560}), BroadlinkText::base64);
    EXPECT_FALSE(long_space.ok);
    EXPECT_EQ(long_space.why,
              "a duration of 2000000 us is longer than a Broadlink code's 65535 units of 1/32768 s "
              "(2 s)");
    EXPECT_EQ(write_broadlink(code_of({}), BroadlinkText::base64).why,
              "a Broadlink code needs durations");
    const Written sony =
        write_broadlink(code_of({2400, 600, 1200}, 40000), BroadlinkText::hex);
    EXPECT_TRUE(sony.ok);
    EXPECT_TRUE(sony.notes.empty());
    const Written rc6 = write_broadlink(code_of({2664, 889, 444}, 56000), BroadlinkText::hex);
    EXPECT_EQ(rc6.notes, std::vector<std::string>{"a Broadlink code holds no carrier; the device "
                                                  "sends its own (about 38 kHz), not 56000 Hz"});
}

}  // namespace
