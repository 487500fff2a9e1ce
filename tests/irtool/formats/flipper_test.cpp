/*
 * Checks Flipper infrared files in both directions, text to codes and codes to text, and tests by
 * itself the mapping between a Flipper protocol's address and command and the database's readings.
 * A code is held either as a reading, which is a protocol with named parameters, or as raw
 * durations, and helpers turn both into one line of text so that a failed comparison shows them
 * whole. An error in one signal stays with that signal, while an error in the header refuses the
 * file. Local wrappers return what the reader and the writer fill in through their arguments.
 */
#include "irtool/formats/flipper.h"

#include <gtest/gtest.h>

#include "irtool/formats/remote.h"
#include "tests/irtool/protocols/signal_text.h"
#include "tests/irtool/formats/rows.h"

namespace {

// Shares its name with the reader under test, which the leading :: selects; returning the result
// lets a test keep it const.
RemoteRead read_flipper(std::string_view text) {
    RemoteRead read;
    ::read_flipper(text, read);
    return read;
}

// The kind of a run comes from its position alone: even indexes are marks and odd ones spaces, so
// {900, 450, 560} gives "m900s450m560". A run lost in the middle therefore also changes the
// letters of those after it.
std::string runs_text(const std::vector<uint32_t>& d) {
    std::string text;
    for (size_t i = 0; i < d.size(); ++i) text += (i % 2 ? "s" : "m") + std::to_string(d[i]);
    return text;
}

// Parameters are written in the order the reading holds them, so comparing this text checks their
// order as well as their values. A code without a reading gives an empty protocol name.
std::string reading_text(const CodeReading& r) {
    std::string text = r.protocol;
    for (const auto& [name, value] : r.parameters) text += " " + name + "=" + std::to_string(value);
    return text;
}

// From the Flipper-IRDB (commit d126fb1b): the first signals of
// TVs/Samsung/Samsung.ir ("Power", parsed) and TVs/Xiaomi/Xiaomi_TV.ir
// ("Open", raw, cut to its first frame), with a Windows line end and no
// line end after the last line, as some of its files have them.
const char* const SAMPLE =
    "Filetype: IR signals file\r\n"
    "Version: 1\r\n"
    "#\r\n"
    "# Samsung TV\r\n"
    "#\r\n"
    "name: Power\r\n"
    "type: parsed\r\n"
    "protocol: Samsung32\r\n"
    "address: 07 00 00 00\r\n"
    "command: 02 00 00 00\r\n"
    "# \r\n"
    "name: Open\r\n"
    "type: raw\r\n"
    "frequency: 38000\r\n"
    "duty_cycle: 0.330000\r\n"
    "data: 985 605 587 589 587 1470 587 1472 586 589 587 1471 586 589 586 1470 587 589 586 "
    "1472 586 1472 585 10765";

TEST(ReadFlipper, GivesEachSignalAsAReadingOrDurations) {
    const RemoteRead read = read_flipper(SAMPLE);
    ASSERT_TRUE(read.ok) << read.error.what;
    ASSERT_EQ(read.codes.size(), 2u);
    const RemoteCode& power = read.codes[0];
    EXPECT_EQ(power.name, "Power");
    // Lines count from 1 and include the header and the '#' lines; a signal's line is that of its
    // name.
    EXPECT_EQ(power.line, 6u);
    EXPECT_EQ(power.error, "");
    // Samsung32 carries one address, 07, which the database's NECx2 holds twice, as D and as S.
    EXPECT_EQ(reading_text(power.reading), "NECx2 D=7 S=7 F=2");
    EXPECT_TRUE(power.durations_us.empty());
    const RemoteCode& open = read.codes[1];
    EXPECT_EQ(open.name, "Open");
    EXPECT_FALSE(open.is_reading());
    EXPECT_EQ(open.carrier_hz, 38000u);
    EXPECT_DOUBLE_EQ(open.duty_cycle, 0.33);
    EXPECT_EQ(runs_text(open.durations_us),
              "m985s605m587s589m587s1470m587s1472m586s589m587s1471m586s589m586s1470m587s589m586"
              "s1472m586s1472m585s10765");
    EXPECT_TRUE(read.notes.empty());
}

// Names are the rest of their line: '#', ':' and blanks included, as the
// database has them ("name: #", "name: 16:9", "name: VOL -").
TEST(ReadFlipper, TakesTheWholeRestOfTheLineAsTheName) {
    // The three signals follow each other without '#' lines between them, so it is the next name
    // that ends a signal.
    const std::string file = std::string("Filetype: IR library file\nVersion: 1\n") +
                             "name: #\ntype: parsed\nprotocol: NEC\naddress: 01 00 00 00\n"
                             "command: 0a 00 00 00\n"
                             "name: 16:9\ntype: parsed\nprotocol: RC6\naddress: 00 00 00 00\n"
                             "command: 0C 00 00 00\n"
                             "name: VOL -\ntype: parsed\nprotocol: SIRC\naddress: 01 00 00 00\n"
                             "command: 13 00 00 00\n";
    const RemoteRead read = read_flipper(file);
    ASSERT_TRUE(read.ok) << read.error.what;
    ASSERT_EQ(read.codes.size(), 3u);
    EXPECT_EQ(read.codes[0].name, "#");
    // The command 0a is read in lowercase too. S=254 is not in the file: it is 255 - 1, the
    // complement of the address, which NEC sends as its second byte.
    EXPECT_EQ(reading_text(read.codes[0].reading), "NEC1 D=1 S=254 F=10");
    EXPECT_EQ(read.codes[1].name, "16:9");
    EXPECT_EQ(read.codes[2].name, "VOL -");
}

// Parsed signals of the database whose raw recordings elsewhere in it decode
// to the reading given (see the notes of the formats' issue): Samsung's
// Power, TechniSat's TV_Radio, RCA's and Pioneer's Power, Panasonic's VCR
// Power, Sony's VCR Power, Adcom's Power, Philips' POWER.
TEST(FlipperReading, MapsEachProtocolOfTheFlipperToTheDatabase) {
    // `back`: the parsed signal flipper_parsed() gives for the reading where
    // it is not the one read, the canonical one of the same signal.
    const struct {
        // An address or command holds its lowest byte or bits first. NECext 0xFB04 is D=0x04 and
        // S=0xFB; SIRC20 0x0A7A is 2682 = 83 * 32 + 26, so S=83 and D=26. The address of the
        // second NEC42ext row is built from 13 bits, 0x0151, with their complement above them, and
        // so is a plain NEC42 address: D=0x51 and S=1. In RC5X the command 0x13 becomes F=83,
        // which is 19 + 64.
        FlipperParsed parsed;
        const char* reading;
        // Left empty where the way back gives the row's own parsed signal. NECext 0xFB04 with
        // 0xF708 comes back as NEC, since 0xFB and 0xF7 are the complements of 0x04 and 0x08;
        // 0x7F00 stays NECext, since 0x7F is not the complement of 0.
        FlipperParsed back;
    } cases[] = {
        {{"NEC", 0x04, 0x08}, "NEC1 D=4 S=251 F=8", {}},
        {{"NECext", 0xFB04, 0xF708}, "NEC1 D=4 S=251 F=8", {"NEC", 0x04, 0x08}},
        {{"NECext", 0x7F00, 0xF10E}, "NEC1 D=0 S=127 F=14", {}},
        {{"NECext", 0xEE87, 0xA05D}, "NEC1-f16 D=135 S=238 F=93 E=160", {}},
        {{"NEC42", 0x51, 0x00}, "Aiwa D=81 S=0 F=0", {}},
        {{"NEC42ext", 0x3FDC0A1, 0xFA05}, "flipper:NEC42ext address=66961569 command=64005", {}},
        {{"NEC42ext", (~0x0151u & 0x1FFF) << 13 | 0x0151, 0xFF00},
         "Aiwa D=81 S=1 F=0",
         {"NEC42", 0x0151, 0x00}},
        {{"Samsung32", 0x07, 0x02}, "NECx2 D=7 S=7 F=2", {}},
        {{"RC5", 0x00, 0x0C}, "RC5 D=0 F=12", {}},
        {{"RC5X", 0x08, 0x13}, "RC5 D=8 F=83", {}},
        {{"RC6", 0x04, 0x0C}, "RC6 D=4 F=12", {}},
        {{"SIRC", 0x01, 0x15}, "Sony12 D=1 F=21", {}},
        {{"SIRC15", 0x54, 0x15}, "Sony15 D=84 F=21", {}},
        {{"SIRC20", 0x0A7A, 0x15}, "Sony20 D=26 S=83 F=21", {}},
        {{"Kaseikyo", 0x00200290, 0x3D0}, "Panasonic D=144 S=0 F=61", {}},
        {{"Kaseikyo", 0x03325421, 0x2A5}, "Denon-K D=2 S=1 F=3749", {}},
        {{"Kaseikyo", 0x00010320, 0x005}, "JVC-48 D=34 S=80 F=0", {}},
        {{"Kaseikyo", 0x00123400, 0x001}, "flipper:Kaseikyo address=1192960 command=1", {}},
        {{"RCA", 0x0F, 0x54}, "RCA D=15 F=42", {}},
        {{"Pioneer", 0xAA, 0x1C}, "Pioneer D=170 S=85 F=28", {}},
    };
    // Each row goes there and back: the parsed signal to a reading, and that same reading to a
    // parsed signal again. Both calls are asserted, as the comparisons after them would otherwise
    // look at results that were not filled in.
    for (const auto& c : cases) {
        CodeReading reading;
        std::string why;
        ASSERT_TRUE(flipper_reading(c.parsed, reading, why)) << c.parsed.protocol << ": " << why;
        EXPECT_EQ(reading_text(reading), c.reading) << c.parsed.protocol;
        FlipperParsed back;
        ASSERT_TRUE(flipper_parsed(reading, back)) << c.reading;
        // An empty protocol name marks a row without a `back` of its own.
        const FlipperParsed& expected = c.back.protocol.empty() ? c.parsed : c.back;
        EXPECT_EQ(back.protocol, expected.protocol) << c.reading;
        EXPECT_EQ(back.address, expected.address) << c.reading;
        EXPECT_EQ(back.command, expected.command) << c.reading;
    }
}

TEST(FlipperParsed, RefusesReadingsNoFlipperProtocolSends) {
    // Each row breaks one condition of the way back. Samsung32 needs S equal to D; for Panasonic
    // 0x91 has a 1 in its low four bits, where the 0x90 of the test above has 0; 300 does not fit
    // into 8 bits. The prefix "flipper:" is not enough by itself, as the name after it must be one
    // of the Flipper's protocols.
    const CodeReading readings[] = {
        {"NECx2", {{"D", 7}, {"S", 8}, {"F", 2}}},         // Samsung32 repeats its address
        {"Panasonic", {{"D", 0x91}, {"S", 0}, {"F", 1}}},  // the vendor's parity is 0
        {"Pioneer", {{"D", 170}, {"S", 0}, {"F", 28}}},    // S is the complement of D
        {"NEC1", {{"D", 300}, {"F", 1}}},                  // wider than a byte
        {"RCA(Old)", {{"D", 15}, {"F", 42}}},
        {"flipper:Bogus", {{"address", 1}, {"command", 1}}},
    };
    for (const CodeReading& reading : readings) {
        FlipperParsed parsed;
        EXPECT_FALSE(flipper_parsed(reading, parsed)) << reading_text(reading);
    }
}

// What the Flipper refuses of a signal is refused of that signal alone; the
// file's other signals are read. Cases from the database: converters'
// RC5 commands above 63 (_Converted_/IR_Plus), 3-digit "bytes"
// (_Converted_/CSV/D/Denon), a 3-byte command (Streaming_Devices/onn), an
// SIRC15 address of 12 bits (Projectors/Sony RM-PJ30 ID-3).
TEST(ReadFlipper, RefusesTheSignalsTheFlipperRefuses) {
    // The body stands between the name line and the next signal, so an empty one leaves a signal
    // with nothing but its name. Bytes come lowest first: 9A 0E 00 00 is the address 0xE9A. The
    // RC5 command 41 is hexadecimal, 65, and so just past the 63 that 6 bits hold.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"type: parsed\nprotocol: RC5\naddress: 00 00 00 00\ncommand: 41 00 00 00\n",
         "RC5 command 0x41 is wider than its 6 bits"},
        {"type: parsed\nprotocol: NECext\naddress: 04 01 00 00\ncommand: 2C7 00 00 00\n",
         "command '2C7' is not a byte of two hexadecimal digits"},
        {"type: parsed\nprotocol: NEC\naddress: 88 00 00 00\ncommand: 00 00 00\n",
         "command needs 4 bytes, not 3"},
        {"type: parsed\nprotocol: SIRC15\naddress: 9A 0E 00 00\ncommand: 2F 00 00 00\n",
         "SIRC15 address 0xE9A is wider than its 8 bits"},
        {"type: parsed\nprotocol: JVC\naddress: 01 00 00 00\ncommand: 02 00 00 00\n",
         "unknown protocol 'JVC' (the Flipper's are NEC, NECext, NEC42, NEC42ext, Samsung32, "
         "RC5, RC5X, RC6, SIRC, SIRC15, SIRC20, Kaseikyo, RCA, Pioneer)"},
        {"type: parsed\nprotocol: NEC\naddress: 01 00 00 00\n",
         "a parsed signal needs protocol, address and command; command is missing"},
        {"type: raw\nfrequency: 38000\nduty_cycle: 0.33\n",
         "a raw signal needs frequency, duty_cycle and data; data is missing"},
        {"type: raw\nfrequency: 38000\nfrequency: 36000\nduty_cycle: 0.33\ndata: 1 2 3\n",
         "frequency is given twice"},
        {"type: raw\nfrequency: 38 kHz\nduty_cycle: 0.33\ndata: 900 450 560\n",
         "frequency needs hertz from 1 to 2147483647, not '38 kHz'"},
        {"type: raw\nfrequency: 38000\nduty_cycle: a third\ndata: 900 450 560\n",
         "duty_cycle needs a number, not 'a third'"},
        {"type: raw\nfrequency: 38000\nduty_cycle: 0.33\ndata: 900 -450 560\n",
         "data needs whole microseconds from 0 to 4294967295, not '-450'"},
        {"type: learned\n", "type 'learned' is neither raw nor parsed"},
        {"", "the signal has no type"},
    };
    for (const auto& c : cases) {
        // The faulty signal comes first, so the good one after it shows that reading goes on at
        // the next name.
        const std::string file =
            std::string("Filetype: IR signals file\nVersion: 1\n#\nname: Bad\n") + c.body +
            "#\nname: Good\ntype: parsed\nprotocol: NEC\n"
            "address: 04 00 00 00\ncommand: 08 00 00 00\n";
        const RemoteRead read = read_flipper(file);
        ASSERT_TRUE(read.ok) << c.body << read.error.what;
        // A refused signal keeps its place in the list, with its error, and holds neither a
        // reading nor durations.
        ASSERT_EQ(read.codes.size(), 2u) << c.body;
        EXPECT_EQ(read.codes[0].error, c.error) << c.body;
        EXPECT_FALSE(read.codes[0].is_reading()) << c.body;
        EXPECT_TRUE(read.codes[0].durations_us.empty()) << c.body;
        EXPECT_EQ(read.codes[1].error, "") << c.body;
    }
    // The text ends right after "data:" because each duration added below brings its own leading
    // blank.
    std::string many =
        "Filetype: IR signals file\nVersion: 1\nname: Long\ntype: raw\n"
        "frequency: 38000\nduty_cycle: 0.33\ndata:";
    // One duration more than the 1024 a raw signal may hold.
    for (int i = 0; i < 1025; ++i) many += " 500";
    const RemoteRead read = read_flipper(many + "\n");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.codes[0].error, "data needs 1 to 1024 durations, not 1025");
}

// A file is refused whole only when it is no file of infrared signals:
// Projectors/Epson/Epson-EB-X12.ir and SoundBars/Yarra/Yarra_3DX.ir of the
// database are the two it holds.
TEST(ReadFlipper, RefusesFilesThatAreNoInfraredSignals) {
    // The line is the one the error is reported at. Where the version is missing because the file
    // ends, that is the last line there was, 1. An empty Filetype stays empty: the text on the
    // line below is not taken as its value.
    const struct {
        const char* file;
        size_t line;
        const char* error;
    } cases[] = {
        {"Filetype: Bruce IR File\nVersion: 1\n", 1,
         "Filetype 'Bruce IR File' is no Flipper file of infrared signals"},
        {"Filetype: \nIR signals file\nVersion: 1\n", 1,
         "Filetype '' is no Flipper file of infrared signals"},
        {"Filetype: Flipper SubGhz RAW File\nVersion: 1\n", 1,
         "Filetype 'Flipper SubGhz RAW File' is no Flipper file of infrared signals"},
        {"Filetype: IR signals file\nVersion: 2\n", 2, "expected 'Version: 1', not 'Version: 2'"},
        {"Filetype: IR signals file\n", 1, "no 'Version: 1'"},
        {"name: Power\n", 1, "expected 'Filetype: IR signals file', not 'name: Power'"},
    };
    for (const auto& c : cases) {
        const RemoteRead read = read_flipper(c.file);
        EXPECT_FALSE(read.ok) << c.file;
        EXPECT_EQ(read.error.line, c.line) << c.file;
        EXPECT_EQ(read.error.what, c.error) << c.file;
    }
}

TEST(ReadFlipper, PassesOverWhatTheFlipperPassesOverWithANote) {
    // Only the second signal has no light in it at all, as both of its marks are 0 us long. The
    // reader still takes it, and it is code_signal() further down that refuses it.
    RemoteRead read = read_flipper(
        "Filetype: IR signals file\nVersion: 1\nremote: living room\nname: Power\n"
        "repeat: 3\ntype: raw\nfrequency: 38000\nduty_cycle: 2\nsome words\n"
        "data: 0 100 900 450 560 0 560 40000\n"
        "name: Dark\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\ndata: 0 4470 0 552\n");
    ASSERT_TRUE(read.ok) << read.error.what;
    ASSERT_EQ(read.codes.size(), 2u);
    EXPECT_DOUBLE_EQ(read.codes[0].duty_cycle, 0.33);
    const std::vector<std::string> notes = {
        "line 3: 'remote' before the first signal's name is passed over",
        "line 5: unknown key 'repeat' of Power passed over",
        "line 9 is no 'key: value' line and is passed over",
        "Power: duty cycle 2 is not above 0 up to 1; 0.33 taken",
    };
    EXPECT_EQ(read.notes, notes);
    // The runs as written; their signal leaves the mark of 0 out with the
    // 100 us of dark it leaves before the first mark, and the space of 0
    // joins the two marks of 560 round it.
    LoadedSignal power;
    IrError error;
    ASSERT_TRUE(code_signal(read.codes[0], power, error)) << error.what;
    // The two marks of 560 become one of 1120, which keeps marks and spaces taking turns.
    EXPECT_EQ(runs_text(power.signal.durations_us), "m900s450m1120s40000");
    EXPECT_EQ(power.signal.carrier_hz, 38000u);
    // Of the eight runs written, the first and the sixth are the 2 runs of 0 us, and the second
    // mark of 560 is the 1 run joined.
    const std::vector<std::string> mended = {
        "100 us of space before the first pulse left out",
        "1 runs joined to the run of the same kind before them", "2 runs of 0 us left out"};
    EXPECT_EQ(power.notes, mended);
    LoadedSignal dark;
    EXPECT_FALSE(code_signal(read.codes[1], dark, error));
    // The error points at the line of the code's name, not at its data four lines below.
    EXPECT_EQ(error.line, 11u);
    EXPECT_EQ(error.what, "code Dark: no pulse in the signal");
}

// The Filetype key is enough, whatever its value, so a radio file that read_flipper() refuses is
// still known as a Flipper's. Blank lines before it are skipped, but behind a '#' it is no header.
TEST(LooksLikeFlipper, KnowsTheHeaderOfEveryFlipperFile) {
    EXPECT_TRUE(looks_like_flipper("\n\nFiletype: IR signals file\nVersion: 1\n"));
    EXPECT_TRUE(looks_like_flipper("Filetype: Flipper SubGhz RAW File\n"));
    EXPECT_FALSE(looks_like_flipper("begin remote\n"));
    EXPECT_FALSE(looks_like_flipper("# Filetype: IR signals file\n"));
    EXPECT_FALSE(looks_like_flipper(""));
}

// The empty third member is the reading, so the writer has only the durations to go by.
NamedSignal raw_code(const char* name, uint32_t hz, double duty, std::vector<uint32_t> d) {
    return NamedSignal{name, signal_with(hz, std::move(d)), {}, duty};
}

// Leaves the durations empty and the duty cycle at 0, which is also what the reader gives for a
// parsed signal; the test that reads back what it wrote compares these members too.
NamedSignal reading_code(const char* name, CodeReading reading) {
    return NamedSignal{name, IrSignal{}, std::move(reading), 0};
}

// Gathers the writer's return value and its three outputs in one Written, so a test can look at
// the text, the notes and the reason for a refusal together.
Written write_flipper(const std::vector<NamedSignal>& codes) {
    Written written;
    written.ok = ::write_flipper(codes, written.text, written.notes, written.why);
    return written;
}

TEST(WriteFlipper, WritesParsedWhereTheFlipperKnowsTheProtocolAndRawOtherwise) {
    // A code with both a reading and durations: the Flipper has no protocol for RCA(Old), so the
    // durations are written instead. The same reading without durations is refused in a later
    // test.
    NamedSignal both = reading_code("Input", {"RCA(Old)", {{"D", 15}, {"F", 42}}});
    both.signal = signal_with(58000, {18400, 3680, 460, 1840, 920, 7360});
    // NEC1 with S=0x80 has to become NECext, since the complement of D=4 would be 0xFB. The
    // command then holds F and its complement, 08 F7.
    const Written written = write_flipper({
        reading_code("Power", {"NEC1", {{"D", 4}, {"S", 0x80}, {"F", 8}}}),
        raw_code("Vol +", 36000, 0.25, {2400, 600, 1200, 600, 600}),
        both,
    });
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_EQ(written.text,
              "Filetype: IR signals file\nVersion: 1\n"
              "#\nname: Power\ntype: parsed\nprotocol: NECext\n"
              "address: 04 80 00 00\ncommand: 08 F7 00 00\n"
              "#\nname: Vol +\ntype: raw\nfrequency: 36000\nduty_cycle: 0.250000\n"
              "data: 2400 600 1200 600 600\n"
              "#\nname: Input\ntype: raw\nfrequency: 58000\nduty_cycle: 0.330000\n"
              "data: 18400 3680 460 1840 920 7360\n");
    // Input has no duty cycle of its own, and the 0.33 written for it brings no note.
    EXPECT_TRUE(written.notes.empty());
}

TEST(WriteFlipper, ReadsBackExactlyWhatItWrote) {
    // A ends on a space and B on a mark, so both endings of a raw signal are covered. C has F
    // above 63 and therefore passes through RC5X and back.
    const std::vector<NamedSignal> codes = {
        raw_code("A", 38000, 0.33, {9024, 4512, 564, 1692, 564, 39756}),
        raw_code("B", 40000, 0.5, {2400, 600, 1200, 600, 600, 600, 1200}),
        reading_code("C", {"RC5", {{"D", 8}, {"F", 83}}}),
        reading_code("D", {"Panasonic", {{"D", 144}, {"S", 0}, {"F", 61}}}),
    };
    const Written written = write_flipper(codes);
    ASSERT_TRUE(written.ok) << written.why;
    const RemoteRead read = read_flipper(written.text);
    ASSERT_TRUE(read.ok) << read.error.what;
    ASSERT_EQ(read.codes.size(), codes.size());
    // All members are compared for each code, so a raw one must come back without a reading and a
    // parsed one without durations or carrier.
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(read.codes[i].name, codes[i].name);
        EXPECT_EQ(read.codes[i].durations_us, codes[i].signal.durations_us) << codes[i].name;
        EXPECT_EQ(read.codes[i].carrier_hz, codes[i].signal.carrier_hz) << codes[i].name;
        EXPECT_DOUBLE_EQ(read.codes[i].duty_cycle, codes[i].duty_cycle) << codes[i].name;
        EXPECT_EQ(reading_text(read.codes[i].reading), reading_text(codes[i].reading));
    }
}

TEST(WriteFlipper, RefusesWhatTheFlipperCannotHold) {
    // Must outlive nothing but the table below, whose row takes its own copy.
    std::vector<uint32_t> long_signal(1025, 500);
    // The reason shows a line feed as \x0A, which keeps the message itself on one line. The
    // carrier 455000 * 3 is 1365000 Hz, above the upper limit of 1 MHz.
    const struct {
        NamedSignal code;
        const char* why;
    } cases[] = {
        {raw_code("two\nlines", 38000, 0.33, {500}),
         "the name 'two\\x0Alines' is empty or holds a control character; a Flipper name is one "
         "line"},
        {raw_code("", 38000, 0.33, {500}),
         "the name '' is empty or holds a control character; a Flipper name is one line"},
        {raw_code("Long", 38000, 0.33, long_signal),
         "Long has 1025 durations; a Flipper raw signal holds at most 1024"},
        {raw_code("B&O", 455000 * 3, 0.33, {200, 3000, 200}),
         "B&O: a carrier of 1365000 Hz is outside the Flipper's 10 kHz to 1 MHz"},
        {reading_code("Old", {"RCA(Old)", {{"D", 15}, {"F", 42}}}),
         "Old: the Flipper has no protocol for RCA(Old), and the code has no durations to write "
         "raw"},
    };
    for (const auto& c : cases) {
        const Written written = write_flipper({c.code});
        EXPECT_FALSE(written.ok) << c.why;
        EXPECT_EQ(written.why, c.why);
    }
}

TEST(WriteFlipper, AssumesTheUsualCarrierWhereNoneIsKnown) {
    // A carrier of 0 and a duty cycle of 0 both stand for unknown. Both are replaced in the file,
    // but only the assumed carrier is noted.
    const Written written = write_flipper({raw_code("Power", 0, 0, {900, 450, 560})});
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_NE(written.text.find("frequency: 38000\nduty_cycle: 0.330000\n"), std::string::npos);
    EXPECT_EQ(written.notes, std::vector<std::string>{"Power: no carrier known; 38000 Hz written"});
}

}  // namespace

namespace {

// The row: a recorded signal whose frames are one code of a protocol the
// Flipper knows is written parsed (an NEC frame with its repeat or alone,
// an Apple remote's frame as the NECext it is), any other raw.
TEST(FlipperFormat, WritesRecordingsParsedWhereTheFlipperKnowsTheirProtocol) {
    // These codes are given as signals, without readings, so the protocol has to be found from the
    // durations. Play becomes NECext because 0x87 is not the complement of 0xEE (238); its command
    // bytes are 5D, which is 46 * 2 + 1, and AA, the PairID 170. Fan's five runs match no protocol
    // the Flipper knows and stay raw.
    const Written written = write_remote_as(
        "flipper", {{"OK", made_signal("rc6:4:12:0")},
                    {"Power", made_signal("nec:4:8", 1)},
                    {"Mute", made_signal("nec:4:9")},
                    {"Play", made_signal("Apple D=238 F=46 PairID=170")},
                    {"Fan", signal_with(38000, {3400, 1700, 420, 1300, 420})}});
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_EQ(written.text,
              "Filetype: IR signals file\nVersion: 1\n"
              "#\nname: OK\ntype: parsed\nprotocol: RC6\naddress: 04 00 00 00\n"
              "command: 0C 00 00 00\n"
              "#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
              "command: 08 00 00 00\n"
              "#\nname: Mute\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
              "command: 09 00 00 00\n"
              // Computers/Apple/Apple_Remote_Gen2.ir's first signal.
              "#\nname: Play\ntype: parsed\nprotocol: NECext\naddress: EE 87 00 00\n"
              "command: 5D AA 00 00\n"
              "#\nname: Fan\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\n"
              "data: 3400 1700 420 1300 420\n");
}

}  // namespace
