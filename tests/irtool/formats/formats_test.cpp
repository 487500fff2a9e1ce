#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "irtool/formats/format.h"
#include "irtool/formats/lircd.h"
#include "irtool/formats/load.h"
#include "irtool/formats/pronto.h"
#include "irtool/formats/text_sample.h"
#include "sampling/sample_buffer.h"
#include "tests/irtool/golden_date.h"
#include "tests/irtool/manual.h"
#include "tests/irtool/protocols/signal_text.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string DATA = FORMATS_DATA_DIR;

const SignalFormat& TEXT = *format_named("text");
const SignalFormat& PRONTO = *format_named("pronto");
const SignalFormat& MODE2 = *format_named("mode2");
const SignalFormat& LIRCD = *format_named("lircd");
const SignalFormat& IR_CTL = *format_named("ir-ctl");

// A format by its name, for messages; "none" for no format.
std::string name_of(const SignalFormat* format) {
    return format != nullptr ? format->name : "none";
}

// The signal as text, m9000s4500m560..., so a failure shows it.
std::string runs_text(const IrSignal& s) {
    std::string text = std::to_string(s.carrier_hz) + " Hz ";
    for (size_t i = 0; i < s.durations_us.size(); ++i) {
        text += (i % 2 ? "s" : "m") + std::to_string(s.durations_us[i]);
    }
    return text;
}

IrSignal signal_of(uint32_t carrier, std::vector<uint32_t> runs) {
    IrSignal signal;
    signal.carrier_hz = carrier;
    signal.durations_us = std::move(runs);
    return signal;
}

std::string written(const IrSignal& signal, const SignalFormat& format,
                    const std::string& code_name = DEFAULT_CODE_NAME) {
    WriteOptions options;
    options.recorded = golden_date();
    options.code_name = code_name;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    std::string why;
    const bool ok = write_signal(signal, format, options, out, why);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    EXPECT_TRUE(ok) << why;
    return text;
}

// Reads `content` back as the tool does, text through quivox's own reader.
IrSignal read_back(const std::string& content, const SignalFormat& format) {
    if (&format == &TEXT) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            fmemopen(const_cast<char*>(content.data()), content.size(), "rb"), std::fclose);
        LoadedSignal loaded;
        read_text_signal(file.get(), loaded);
        return loaded.signal;
    }
    const ReadResult read = read_signal(content, format);
    EXPECT_TRUE(read.ok) << "line " << read.line << ": " << read.error;
    return read.signal;
}

const SignalFormat* const ALL_FORMATS[] = {&TEXT, &PRONTO, &MODE2, &LIRCD, &IR_CTL};

// A new format is one file and one row of the table; the manual must name
// it too.
TEST(FormatTable, TheManualNamesEveryFormat) {
    const std::string manual = quivox_ir_manual();
    ASSERT_FALSE(manual.empty()) << QUIVOX_IR_MANUAL;
    for (const SignalFormat* format : format_table()) {
        EXPECT_TRUE(manual_names(manual, format->name)) << format->name;
    }
}

// The golden files hold 9000 4500 560 1690 560 at 38000 Hz, each written by
// hand from its format's description.
TEST(WriteSignal, MatchesTheGoldenFileOfEachFormat) {
    const IrSignal signal = signal_of(38000, {9000, 4500, 560, 1690, 560});
    const char* names[] = {"short.txt", "short.pronto", "short.mode2", "short.lircd",
                           "short.ir-ctl"};
    for (size_t i = 0; i < 5; ++i) {
        const std::string golden = read_file(DATA + "/" + names[i]);
        ASSERT_FALSE(golden.empty()) << names[i];
        const std::string actual = written(signal, *ALL_FORMATS[i]);
        EXPECT_EQ(actual, golden) << names[i] << "\n" << first_difference(golden, actual);
    }
}

TEST(WriteSignal, ProntoWordsFollowTheFrequencyFormula) {
    // A frame as make writes it: Sony SIRC 12-bit, address 1, command 21, at 40 kHz.
    const IrSignal signal = made_signal("sony12:1:21");
    const std::string pronto = written(signal, PRONTO);
    EXPECT_EQ(pronto, read_file(DATA + "/sony12_1_21.pronto"));

    // Word by word: 0000, round(1e6 / (40000 x 0.241246)), the pairs, no
    // repeat, then each duration in periods of word x 0.241246 us.
    std::vector<unsigned> words;
    for (size_t i = 0; i < pronto.size(); i += 5) {
        words.push_back(unsigned(std::strtoul(pronto.substr(i, 4).c_str(), nullptr, 16)));
        EXPECT_EQ(pronto[i + 4], i + 5 < pronto.size() ? ' ' : '\n') << i;
    }
    const double word = std::round(1e6 / (40000 * 0.241246));
    EXPECT_EQ(word, 104.0);
    const double period_us = word * 0.241246;
    ASSERT_EQ(words.size(), 4 + signal.durations_us.size() + 1);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], unsigned(word));
    EXPECT_EQ(words[2], (signal.durations_us.size() + 1) / 2);
    EXPECT_EQ(words[3], 0u);
    for (size_t i = 0; i < signal.durations_us.size(); ++i) {
        EXPECT_EQ(words[4 + i], unsigned(std::lround(signal.durations_us[i] / period_us))) << i;
    }
    // The signal ends on a mark: closed by a space of 100 ms.
    EXPECT_EQ(words.back(), unsigned(std::lround(100000 / period_us)));
}

TEST(ProntoFrequencyWord, RoundsTheFormulaBothWays) {
    struct Case {
        uint32_t carrier;
        uint16_t word;
        uint32_t back;  // 1e6 / (word x 0.241246), rounded
    } cases[] = {
        {36000, 0x0073, 36045},
        {38000, 0x006D, 38029},
        {40000, 0x0068, 39857},
        {56000, 0x004A, 56015},
        {455000, 0x0009, 460572},
        {63, 0, 0},  // the word would be past 0xFFFF
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pronto_frequency_word(c.carrier), c.word) << c.carrier;
        if (c.word != 0) {
            EXPECT_EQ(pronto_carrier_hz(c.word), c.back) << c.carrier;
        }
    }
    std::string why;
    IrSignal signal = signal_of(20, {560});
    std::FILE* sink = std::fopen("/dev/null", "w");
    EXPECT_FALSE(write_signal(signal, PRONTO, WriteOptions{}, sink, why));
    EXPECT_EQ(why, "a carrier of 20 Hz has no Pronto frequency word (64 Hz to 8 MHz)");
    signal = signal_of(38000, {9000, 2000000});
    EXPECT_FALSE(write_signal(signal, PRONTO, WriteOptions{}, sink, why));
    EXPECT_EQ(why, "a duration of 2000000 us is more than 0xFFFF carrier periods");
    std::fclose(sink);
}

TEST(ReadSignal, TakesTheGoldenFilesBack) {
    const std::vector<uint32_t> runs{9000, 4500, 560, 1690, 560};
    const std::pair<const char*, const SignalFormat*> files[] = {
        {"short.mode2", &MODE2}, {"short.lircd", &LIRCD}, {"short.ir-ctl", &IR_CTL}};
    for (const auto& [name, format] : files) {
        const ReadResult read = read_signal(read_file(DATA + "/" + name), *format);
        ASSERT_TRUE(read.ok) << name << ": line " << read.line << ": " << read.error;
        EXPECT_EQ(read.signal.durations_us, runs) << name;
        EXPECT_EQ(read.signal.carrier_hz, 38000u) << name;
        EXPECT_TRUE(read.notes.empty()) << name << ": " << read.notes.front();
    }
    // Pronto: whole periods of 26.2958 us, the closing space dropped.
    const ReadResult pronto = read_signal(read_file(DATA + "/short.pronto"), PRONTO);
    ASSERT_TRUE(pronto.ok) << pronto.error;
    EXPECT_EQ(pronto.signal.carrier_hz, 38029u);
    EXPECT_EQ(pronto.signal.durations_us, (std::vector<uint32_t>{8993, 4497, 552, 1683, 552}));
}

TEST(ReadSignal, TakesWhatOtherToolsWrite) {
    struct Case {
        const char* what;
        const SignalFormat& format;
        const char* content;
        uint32_t carrier;  // 0: none given
        std::vector<uint32_t> runs;
        std::vector<std::string> notes;
    } cases[] = {
        {"mode2 as a receiver gives it: a long space first, no carrier, CR LF",
         MODE2,
         "space 16777215\r\npulse 9024\r\nspace 4473\r\npulse 579\r\ntimeout 125000\r\n",
         0,
         {9024, 4473, 579, 125000},
         {"16777215 us of space before the first pulse left out"}},
        {"mode2 with two pulses in a row and a zero",
         MODE2,
         "carrier 36000\npulse 500\npulse 400\nspace 0\nspace 900\npulse 889\n",
         36000,
         {900, 900, 889},
         {"1 runs joined to the run of the same kind before them", "1 runs of 0 us left out"}},
        {"mode2 with a comment that cuts a word, blanks of every kind and no last LF",
         MODE2,
         "\tpulse\v9000#comment\n\f space 4500 \r\n# pulse 1\n\n   \npulse 560",
         0,
         {9000, 4500, 560},
         {}},
        {"ir-ctl with words, signs, comments and several lines",
         IR_CTL,
         "# power button\ncarrier 38000\npulse 9000 space 4500\n+560 -1690 # one\n  +560\n",
         38000,
         {9000, 4500, 560, 1690, 560},
         {}},
        {"lircd.conf with comments, other flags and two codes",
         LIRCD,
         "# from a user\nbegin remote\n  name tv\n  flags RAW_CODES|CONST_LENGTH\n  eps 30\n"
         "  frequency 36000 # Hz\n  begin raw_codes\n    name KEY_POWER\n    889 889\n"
         "    1778\n    name KEY_MUTE\n    100 200 300\n  end raw_codes\nend remote\n",
         36000,
         {889, 889, 1778},
         {"2 codes; the first, KEY_POWER, read"}},
        {"lircd.conf without a frequency",
         LIRCD,
         "begin remote\nflags RAW_CODES\nbegin raw_codes\nname K\n600 600 600\nend raw_codes\n"
         "end remote\n",
         0,
         {600, 600, 600},
         {}},
        {"Pronto over lines, lower case, with a repeat sequence",
         PRONTO,
         "0000 006d 0001 0001\n0156 00ab\n0015 0eDB\n",
         38029,
         {8993, 4497, 552},
         {"the repeat sequence taken once, after the once-sequence"}},
        {"Pronto of a repeat sequence alone",
         PRONTO,
         "0000 0073 0000 0002 0020 0020 0040 0bb8",
         36045,
         {888, 888, 1776},
         {"the repeat sequence taken once"}},
    };
    for (const Case& c : cases) {
        const ReadResult read = read_signal(c.content, c.format);
        ASSERT_TRUE(read.ok) << c.what << ": line " << read.line << ": " << read.error;
        EXPECT_EQ(read.has_carrier, c.carrier != 0) << c.what;
        EXPECT_EQ(read.signal.carrier_hz, c.carrier) << c.what;
        EXPECT_EQ(read.signal.durations_us, c.runs) << c.what << ": " << runs_text(read.signal);
        EXPECT_EQ(read.notes, c.notes) << c.what;
    }
    const std::string two_codes =
        "begin remote\nflags RAW_CODES\nbegin raw_codes\nname A\n600\nname B\n700 800 900\n"
        "end raw_codes\nend remote\n";
    const ReadResult b = read_signal(two_codes, LIRCD, "B");
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.signal.durations_us, (std::vector<uint32_t>{700, 800, 900}));
    EXPECT_TRUE(b.notes.empty());
}

// What analyze reads of a remote: every code, each mended alone, those
// without a pulse left out and said so.
TEST(ReadSignal, EveryCodeOfARemote) {
    const std::string remote =
        "begin remote\nflags RAW_CODES\nbegin raw_codes\nname A\n600 0 0 300 400\nname EMPTY\n"
        "name B\n700 800 900\nname ZERO\n0 0\nend raw_codes\nend remote\n";
    ReadRequest request;
    request.every_code = true;
    LoadedSignal out;
    IrError error;
    ASSERT_TRUE(LIRCD.read(remote, request, out, error)) << error.what;
    ASSERT_EQ(out.codes.size(), 2u);
    EXPECT_EQ(out.codes[0].name, "A");
    EXPECT_EQ(out.codes[0].durations_us, (std::vector<uint32_t>{600, 300, 400}));
    EXPECT_EQ(out.codes[1].name, "B");
    EXPECT_EQ(out.codes[1].durations_us, (std::vector<uint32_t>{700, 800, 900}));
    EXPECT_EQ(out.signal.durations_us, out.codes[0].durations_us);
    EXPECT_EQ(out.notes,
              (std::vector<std::string>{"code A: 2 runs of 0 us left out",
                                        "code EMPTY left out: line 6: code EMPTY has no durations",
                                        "code ZERO left out: no pulse in the signal"}));

    const std::string none =
        "begin remote\nflags RAW_CODES\nbegin raw_codes\nname A\nname B\n0\nend raw_codes\n"
        "end remote\n";
    LoadedSignal nothing;
    EXPECT_FALSE(LIRCD.read(none, request, nothing, error));
    EXPECT_EQ(error.what, "no code of the remote holds a pulse");
}

TEST(ReadSignal, NamesTheLineAndWhatIsWrong) {
    struct Case {
        const SignalFormat& format;
        const char* content;
        size_t line;
        const char* error;
    } cases[] = {
        {MODE2, "carrier 38000\npulse 9000\nspace 45OO\n", 3,
         "space needs whole microseconds from 0 to 4294967295, not '45OO'"},
        {MODE2, "pulse 9000\n\nPULSE 560 uSec\n", 3,
         "expected 'pulse N', 'space N', 'timeout N' or 'carrier N', not 'PULSE ...'"},
        {MODE2, "pulse 99999999999\n", 1,
         "pulse needs whole microseconds from 0 to 4294967295, not '99999999999'"},
        {MODE2, "carrier 0\npulse 560\n", 1,
         "carrier needs a frequency in hertz from 1 to 2147483647, not '0'"},
        {MODE2, "space 5000\n", 0, "no pulse in the signal"},
        {IR_CTL, "carrier 38000\n+9000 -4500\n+560 -\n", 3,
         "a space needs whole microseconds from 0 to 4294967295, not ''"},
        {IR_CTL, "+9000 pulse\n", 1, "'pulse' needs a number after it"},
        {IR_CTL, "scancode nec:0x408\n", 1,
         "scancodes are not read; quivox-ir make builds a protocol's frame"},
        {IR_CTL, "+9000 *4500\n", 1,
         "expected '+N', '-N', 'pulse N', 'space N' or 'carrier N', not '*4500'"},
        {LIRCD, "begin remote\n  flags GRUNDIG|CONST_LENGTH\n", 2,
         "flags GRUNDIG|CONST_LENGTH: GRUNDIG is not read; the remotes read are of RAW_CODES, "
         "SPACE_ENC, SHIFT_ENC, RC5, RC6 or RCMM"},
        {LIRCD, "begin remote\nflags RAW_CODES\nbegin codes\n", 3,
         "begin codes in a remote of RAW_CODES"},
        {LIRCD, "begin remote\nbits 8\none 0 0\nzero 0 0\nbegin codes\n", 5,
         "one and zero send no pulse: the codes are a receiver's own, without the timings of "
         "infrared"},
        {LIRCD, "begin remote\nbits 8\none 560 1690\nzero 560 560\nbegin codes\nK 0x1G\n", 6,
         "expected a code's name and its number, not 'K ...'"},
        {LIRCD, "begin remote\nflags RAW_CODES\nbegin raw_codes\n600 600\n", 4,
         "a duration before the first code's name"},
        {LIRCD, "begin remote\nbegin raw_codes\nname K\n600 6x0\n", 4,
         "expected a duration in microseconds or 'name', not '6x0'"},
        {LIRCD, "begin remote\nbegin raw_codes\nname K\n600\n", 4, "no 'end raw_codes'"},
        {LIRCD, "begin remote\nbegin raw_codes\nname K\n600\nend raw_codes\n", 5,
         "no 'end remote'"},
        {LIRCD, "  name tv\n", 1, "expected 'begin remote', not 'name'"},
        {LIRCD, "begin remote\nfrequency fast\n", 2,
         "carrier needs a frequency in hertz from 1 to 2147483647, not 'fast'"},
        {LIRCD, "begin remote\nend remote\n", 2, "the remote has no code"},
        {PRONTO, "0000 006D 0002 0000 0156 00AB 0015\n", 1,
         "2 + 0 burst pairs announce 8 words, the code has 7"},
        {PRONTO, "0000 006D 0001 0000\n0156 0AB\n", 2,
         "'0AB' is not a word of four hexadecimal digits"},
        {PRONTO, "0100 006D 0001 0000 0156 00AB\n", 1,
         "type 0100: only learned codes, type 0000, are read"},
        {PRONTO, "0000 0000 0001 0000 0156 00AB\n", 1, "frequency word 0000"},
        {PRONTO, "0000 006D\n", 1,
         "a Pronto code needs at least 4 words (type, frequency, two counts), not 2"},
        {PRONTO, "0000 006D 0000 0000\n", 1, "no burst pairs"},
        // Pronto has no comments: a # is part of its word.
        {PRONTO, "0000 006D 0001 0000 0156 00#B\n", 1,
         "'00#B' is not a word of four hexadecimal digits"},
        // Control bytes are quoted, not written to the terminal.
        {MODE2, "pulse 9000\nspace 45\x01\x1b[2J\n", 2,
         "space needs whole microseconds from 0 to 4294967295, not '45\\x01\\x1B[2J'"},
    };
    for (const Case& c : cases) {
        const ReadResult read = read_signal(c.content, c.format);
        EXPECT_FALSE(read.ok) << c.content;
        EXPECT_EQ(read.line, c.line) << c.content;
        EXPECT_EQ(read.error, c.error) << c.content;
    }
}

TEST(RecogniseExchangeFormat, TellsTheFormatsApartByTheirContent) {
    struct Case {
        const char* content;
        bool recognised;
        const char* format;
    } cases[] = {
        {"0000 006D 0001 0000 0156 00AB", true, "pronto"},
        {"0100 0000 0000 0001\n0000 0000", true, "pronto"},  // read, then refused
        {"0000 006D 0001 0000 0156 0AB", true, "pronto"},    // its reader names 0AB
        {"0000 006D 0001 +560", true, "ir-ctl"},
        {"pulse 9000\nspace 4500\n", true, "mode2"},
        {"carrier 38000\npulse 9000\n", true, "mode2"},
        {"carrier 38000\n+9000 -4500\n", true, "ir-ctl"},
        {"# comment\n+9000\n", true, "ir-ctl"},
        {"# lircd.conf\n\nbegin remote\n name x\n", true, "lircd"},
        {"carrier 38000\npulse 9000 # -5 in a comment\n", true, "mode2"},
        {"pulse 9000\nspace 4500\n  BEGIN Remote\n", true, "lircd"},
        {"pulse 9000\nspace 4500\nname begin remote\n", true, "mode2"},
        {"pulse 9000\nspace x-5\n", true, "mode2"},
        {"hello world\n", false, "text"},
        {"0000 006D", false, "text"},
        {"", false, "text"},
    };
    for (const Case& c : cases) {
        const SignalFormat* format = recognise_exchange_format(c.content);
        EXPECT_EQ(format != nullptr, c.recognised) << c.content;
        if (c.recognised) {
            EXPECT_EQ(name_of(format), c.format) << c.content;
        }
    }
    // Through the whole file recognition: quivox's own text first, captures
    // by their zero bytes, UTF-8 comments allowed in the exchange formats.
    struct FileCase {
        std::string bytes;
        const char* kind;
    } files[] = {
        {"# QUIVOX by Velmarck\r\nCARRIER 38000\r\n1:9000 uSec\r\n", "text"},
        {"# caf\xC3\xA9\nbegin remote\n", "lircd"},
        {"# caf\xC3\xA9\npulse 9000\n", "mode2"},
        {std::string("pulse 9000\n\0\0\0", 14), "binary"},
        {std::string("pulse 9000\nspace 45\0"
                     "00\npulse 560\nspace 560\n",
                     40),
         "mode2"},
        {"\xFF\xFF\xFE\x01", "binary"},
        {"just words", "none"},
    };
    for (const FileCase& c : files) {
        EXPECT_EQ(name_of(recognise_file(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                         c.bytes.size())),
                  c.kind)
            << c.bytes;
    }
}

// The traded formats by their content, and what each is not: mode2 -m's
// columns of four-digit numbers are no Pronto code (whose first word is a
// Pronto type), words of signed numbers alone are ir-ctl's, a word of
// base64 letters among blanks no Broadlink packet.
TEST(RecogniseExchangeFormat, TellsTheTradedFormatsApart) {
    const struct {
        const char* content;
        const char* format;
    } cases[] = {
        {"Filetype: IR signals file\nVersion: 1\n", "flipper"},
        {"\nFiletype: Flipper SubGhz RAW File\n", "flipper"},  // its reader refuses it
        {"# a keymap\n[[protocols]]\nname = \"tv\"\n", "keymap"},
        {"sendir,1:1,1,38000,1,1,342,171,21\n", "sendir"},
        {"JgAaAB0dOx4cHhweHR4cHhw8HR0dHhweOzsdAA0FAAAAAAAAAAAAAAAAAAA=", "broadlink"},
        {"b64:JgAIABAQEAAFpA0F\n", "broadlink"},
        {"JgAaAB0dOx4cHhweHR4cHhw8HR0d\nHhweOzsdAA0FAAAAAAAAAAAAAAAAAAA=\n", "broadlink"},
        {"260008001010100005a40d05\n", "broadlink-hex"},
        {"     9000     4500      560      560\n      560     1690      560\n", "mode2-m"},
        {"  1000000\n\n     9000-pulse     4500\n", "mode2-m"},
        {"9000 -4500 560\n", "mode2-m"},
        {"+9000 -4500 +560\n", "ir-ctl"},
        {"0000 006D 0001 0000 0156 00AB", "pronto"},
        {"5000 0073 0000 0001 0001 0001", "pronto"},  // RC5's type: read, then refused
        {"space 100000\npulse 2740\nspace 860\n", "mode2"},
        {"begin remote\n  flags SPACE_ENC\n  begin codes\n", "lircd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name_of(recognise_exchange_format(c.content)), c.format) << c.content;
    }
    // A Broadlink packet is one word that its length holds.
    for (const char* none : {"JgAQAAwNDA0=", "Jg AaAB0dOx4cHhweHR4cHhw8HR0d", "hello"}) {
        EXPECT_EQ(recognise_exchange_format(none), nullptr) << none;
    }
}

// Random signals of remote-control sizes: 1 to 255 runs, ending on a mark
// (as every recording's last line of light does), 40 to 65535 us each, at a
// carrier of 30 to 60 kHz. 40 us is more than a carrier period there: a
// shorter run could round to 0 periods in Pronto and vanish.
IrSignal random_signal(std::mt19937& random) {
    IrSignal signal;
    signal.carrier_hz = 30000 + random() % 30001;
    const size_t runs = 1 + 2 * (random() % 128);
    for (size_t i = 0; i < runs; ++i) {
        const uint32_t d = random() % 4 == 0 ? 40 + random() % 65496 : 100 + random() % 3000;
        signal.durations_us.push_back(d);
    }
    return signal;
}

TEST(RoundTrip, EveryFormatKeepsDurationsWithinItsResolution) {
    std::mt19937 random(20260101);
    for (int n = 0; n < 200; ++n) {
        IrSignal signal = random_signal(random);
        for (const SignalFormat* format : ALL_FORMATS) {
            const std::string content = written(signal, *format);
            const IrSignal back = read_back(content, *format);
            const std::string what = std::string(format->name) + " " + runs_text(signal);
            EXPECT_NEAR(double(back.carrier_hz), double(signal.carrier_hz),
                        signal.carrier_hz * 0.01)
                << what;
            if (format != &PRONTO) {
                EXPECT_EQ(back.durations_us, signal.durations_us) << what;
                EXPECT_EQ(back.carrier_hz, signal.carrier_hz) << what;
                continue;
            }
            // Pronto: within a carrier period, as the frequency word gives it.
            const double period_us = pronto_frequency_word(signal.carrier_hz) * 0.241246;
            ASSERT_EQ(back.durations_us.size(), signal.durations_us.size()) << what;
            for (size_t i = 0; i < signal.durations_us.size(); ++i) {
                EXPECT_LE(std::fabs(double(back.durations_us[i]) - signal.durations_us[i]),
                          period_us)
                    << what << " at " << i;
            }
        }
        // Written twice in a row, a Pronto code stays the same.
        const IrSignal once = read_back(written(signal, PRONTO), PRONTO);
        EXPECT_EQ(written(once, PRONTO), written(signal, PRONTO));
    }
}

TEST(RoundTrip, AProntoCodeEndingOnASpaceLosesItAsItsClosingSpace) {
    const IrSignal signal = signal_of(38000, {9000, 4500, 560, 40000});
    const std::string pronto = written(signal, PRONTO);
    EXPECT_EQ(pronto, "0000 006D 0002 0000 0156 00AB 0015 05F1\n");
    EXPECT_EQ(read_back(pronto, PRONTO).durations_us, (std::vector<uint32_t>{8993, 4497, 552}));
}

TEST(WriteSignal, AClosingSpaceIsTheGapOfLircdAndLeftOutOfIrCtl) {
    // A capture ends on the space its receiver timed out in.
    const IrSignal capture = signal_of(38000, {9000, 4500, 560, 40000});
    const std::string lircd = written(capture, LIRCD, "KEY_X");
    EXPECT_NE(lircd.find("  gap      40000\n"), std::string::npos) << lircd;
    EXPECT_NE(lircd.find("    name KEY_X\n         9000     4500      560\n\n  end raw_codes"),
              std::string::npos)
        << lircd;
    EXPECT_EQ(written(capture, IR_CTL), "carrier 38000\npulse 9000\nspace 4500\npulse 560\n");
    EXPECT_EQ(written(capture, MODE2),
              "carrier 38000\npulse 9000\nspace 4500\npulse 560\nspace 40000\n");
    EXPECT_EQ(read_back(lircd, LIRCD).durations_us, (std::vector<uint32_t>{9000, 4500, 560}));
}

TEST(WriteLircdRemote, OneRawCodePerSignalInOrderAndTheShortestClosingSpaceAsGap) {
    const std::vector<NamedSignal> codes{{"power", signal_of(38000, {9000, 4500, 560, 45000})},
                                         {"mute", signal_of(36000, {2400, 600, 1200})},
                                         {"play", signal_of(38000, {889, 889, 1778, 41000})}};
    EXPECT_EQ(lircd_gap_us(codes), 41000u);
    EXPECT_EQ(lircd_gap_us({codes[1]}), LIRCD_DEFAULT_GAP_US);
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    write_lircd_remote(codes, out);
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("  frequency   38000\n  gap      41000\n"), std::string::npos) << text;
    const size_t power = text.find("name power\n         9000     4500      560\n");
    const size_t mute = text.find("name mute\n         2400      600     1200\n");
    const size_t play = text.find("name play\n          889      889     1778\n");
    EXPECT_TRUE(power < mute && mute < play) << text;
    for (const NamedSignal& code : codes) {
        const ReadResult read = read_signal(text, LIRCD, code.name);
        ASSERT_TRUE(read.ok) << code.name << ": " << read.error;
        std::vector<uint32_t> runs = code.signal.durations_us;
        if (runs.size() % 2 == 0) runs.pop_back();
        EXPECT_EQ(read.signal.durations_us, runs) << code.name;
    }
}

}  // namespace
