/*
 * Drives the quivox-ir commands info, plot, convert and make with real argument lists and checks
 * what a user would meet: the exit status, standard output, standard error and the files written.
 * The fixture gives each test its own directory of inputs; run() takes the arguments and hands
 * back status, out and err. Across the tests status 2 means a command line that cannot be obeyed,
 * and 1 a file or output that failed. Round trips judge a signal by the frame identified in it,
 * since formats round durations and carriers. Messages are compared word for word, so rewording
 * one in the tool means changing it here.
 */
#include "irtool/commands/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "irtool/formats/format.h"
#include "irtool/formats/load.h"
#include "irtool/formats/text_sample.h"
#include "irtool/render/report.h"
#include "sampling/sample_buffer.h"
#include "tests/irtool/commands/tool_run.h"
#include "tests/irtool/golden_date.h"
#include "tests/irtool/protocols/signal_text.h"
#include "tests/support/temp_dir.h"
#include "textsamples/synthesis.h"

namespace {

// What a file of none of the formats is said to be not.
const char* const UNRECOGNISED =
    "not a sample file, Pronto Hex code, mode2, lircd.conf, ir-ctl, mode2 -m, Flipper "
    "infrared, Broadlink code, Broadlink hex code, Global Cache sendir command or ir-keytable "
    "keymap";

// Counts newline characters, so a last line without one is not counted.
size_t lines_of(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// GoogleTest builds a new fixture for each test, so a test may overwrite nec.txt or leave files
// behind without another test seeing it.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The good input of most tests: it identifies as NEC address 0x04, command 0x08, and
        // counts as a 38000 Hz signal when convert compares carriers.
        write_file(dir.file("nec.txt"), text_sample_lines(nec_as_lirc_times_it()));
        // The input that no format recognises; it exists and can be read, so the failure comes
        // from its content and not from opening it.
        write_file(dir.file("prose"), "just words\n");
    }
    TempDir dir;
};

// Each of these must be turned down from the arguments alone: nec.txt exists and is good, so a
// status of 1 or any output would mean that the tool had gone on to the work.
TEST_F(CommandLine, UsageErrorsExit2WithOneLine) {
    const std::string nec = dir.file("nec.txt");
    // An option is judged by its command. --from and --to bound the stretch drawn by plot, so 5 to
    // 2 is refused there, while for convert they name formats, so "wav" and "morse" are; info
    // takes no --to or --name at all.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"show", nec},
        {"info"},
        {"info", "--bogus", nec},
        {"info", "--speed", nec},  // the file is taken as the speed
        {"info", "--speed", "0", nec},
        {"info", "--speed", "12x", nec},
        {"info", "--speed"},
        {"info", "--text", "--binary", nec},
        {"info", "-o", "x.svg", nec},
        {"info", "--json=yes", nec},
        {"plot", nec},
        {"plot", "-o", "x.svg"},
        {"plot", "-o", "x.svg", nec, nec},
        {"plot", "--json", "-o", "x.svg", nec},
        {"plot", "--from", "5", "--to", "2", "-o", "x.svg", nec},
        {"plot", "--from", "-1", "-o", "x.svg", nec},
        {"plot", "--to=abc", "-o", "x.svg", nec},
        {"plot", "--raw", "--text", "-o", "x.svg", nec},
        {"convert", nec},
        {"convert", "--to", "wav", nec},
        {"convert", "--to", "pronto", "--from", "morse", nec},
        {"convert", "--to", "pronto", "--from", "mode2", "--text", nec},
        {"convert", "--to", "pronto", nec, nec},
        {"convert", "--to", "lircd", "--name", "two words", nec},
        {"convert", "--json", "--to", "text", nec},
        {"info", "--to", "text", nec},
        {"info", "--name", "KEY_X", nec},
        {"make"},
        {"make", "nec:1:2", "rc5:1:2"},
        {"make", "nec:1:2:3"},
        {"make", "nec:1:2", "--code", "K"},
        {"make", "nec:1:2", "--text"},
        {"make", "nec:1:2", "--to", "binary"},
        {"info", "--decoder", "exact", nec},
        {"info", "--decoder"},
        {"make", "nec:1:2", "--decoder=quivox"},
    };
    for (const auto& args : cases) {
        // The arguments joined into one string tell in a failure message which row of the table it
        // was.
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        // Exactly one newline: neither the whole usage text nor a second complaint may follow the
        // first.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
        // rfind with position 0 can match only at the start, so this asks that the line begin with
        // the program's name.
        EXPECT_EQ(r.err.rfind("quivox-ir: ", 0), 0u) << r.err;
    }
}

// Help wins wherever it stands: in the last case --help is in the place of the file name that -o
// expects, and is still not taken as one.
TEST_F(CommandLine, HelpPrintsTheUsageAndExits0) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"-h"},
                                                 {"info", "--help"},
                                                 {"plot", "-o", "--help"}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, quivox_ir_usage());
        EXPECT_EQ(r.err, "");
    }
    // Every line fits a terminal of 80 columns, the hand-broken usage lines
    // and option help too.
    std::istringstream lines(quivox_ir_usage());
    // getline drops the newline, so the 79 counts only the characters shown.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// On Linux each write to /dev/full fails with "no space left". Output this short may sit in the
// stdio buffer and seem written, so the failure shows only on a flush: the tool has to flush and
// check standard output before it settles its status. The cases cover help and each of the four
// commands.
TEST_F(CommandLine, AFullStandardOutputIsReportedWithStatus1) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"info", dir.file("nec.txt")},
                                                 {"plot", "-o", "-", dir.file("nec.txt")},
                                                 {"convert", dir.file("nec.txt"), "--to", "mode2"},
                                                 {"make", "nec:4:8"}}) {
        std::vector<std::string> argv_text = args;
        argv_text.insert(argv_text.begin(), "quivox-ir");
        // run_quivox_ir takes arguments as main does: writable strings with a null pointer after
        // the last. The pointers lead into argv_text, which must not change or go away until the
        // call returns; argc leaves the null out.
        std::vector<char*> argv;
        for (std::string& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Opened anew for each case, because a stream keeps its error mark once a write has
        // failed.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::FILE* err = std::tmpfile();
        const int status = run_quivox_ir(int(argv_text.size()), argv.data(), full, err);
        // Closed only after the status is taken, so an error first found by this fclose would not
        // count for the tool.
        std::fclose(full);
        EXPECT_EQ(status, 1) << args[0];
        EXPECT_EQ(contents(err), "quivox-ir: standard output: No space left on device\n")
            << args[0];
    }
}

// The good file stands between two bad ones, which shows that the tool goes on after a failure.
// One failed FILE is enough for status 1, and the errors come in the order of the arguments.
TEST_F(CommandLine, AFileThatFailsIsNamedAndTheOthersStillProcessed) {
    const ToolRun r = run({"info", dir.file("missing"), dir.file("nec.txt"), dir.file("prose")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quivox-ir: " + dir.file("missing") + ": No such file or directory\n" +
                  "quivox-ir: " + dir.file("prose") +
                  ": " + UNRECOGNISED + "\n");
    EXPECT_NE(r.out.find("NEC address 0x04, command 0x08"), std::string::npos) << r.out;

    // The same FILE given twice is reported twice, and with --json each report is a single line,
    // hence two newlines.
    const ToolRun json = run({"info", "--json", dir.file("nec.txt"), dir.file("nec.txt")});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 2) << json.out;
}

TEST_F(CommandLine, PlotWritesThePictureOrSaysWhyNot) {
    const ToolRun ok = run({"plot", dir.file("nec.txt"), "-o", dir.file("nec.svg")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // Joining the two streams checks in one step that both are empty.
    EXPECT_EQ(ok.out + ok.err, "");
    EXPECT_NE(read_file(dir.file("nec.svg")).find("</svg>"), std::string::npos);

    // "-" as the output name means standard output, and the picture there must equal the one in
    // the file byte for byte. The option also stands before the FILE here and after it above.
    const ToolRun to_stdout = run({"plot", "--output=-", dir.file("nec.txt")});
    EXPECT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.out, read_file(dir.file("nec.svg")));

    // A missing parent directory is an error: the tool does not create it for a single output
    // file.
    const ToolRun unwritable =
        run({"plot", dir.file("nec.txt"), "-o", dir.file("no/such/dir.svg")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err,
              "quivox-ir: " + dir.file("no/such/dir.svg") + ": No such file or directory\n");

    const ToolRun raw_text = run({"plot", "--raw", dir.file("nec.txt"), "-o", dir.file("raw.svg")});
    EXPECT_EQ(raw_text.status, 1);
    EXPECT_EQ(raw_text.err, "quivox-ir: " + dir.file("nec.txt") +
                                ": --raw draws the samples of a binary sample file only\n");
    // The refusal must come before the output is opened, or an empty raw.svg would be left behind.
    EXPECT_FALSE(file_exists(dir.file("raw.svg")));
}

TEST_F(CommandLine, MakeWritesTheFrameOfTheProtocolsDefinition) {
    // nec1_4_8.txt holds the frame worked out by hand from the definition of
    // NEC1 in the protocol file (the field's: a unit of 564 us at 38.4 kHz).
    const ToolRun to_stdout = run({"make", "nec:0x04:0x08"});
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.err, "");
    const std::string golden = read_file(std::string(FORMATS_DATA_DIR) + "/nec1_4_8.txt");
    EXPECT_EQ(to_stdout.out, golden) << first_difference(golden, to_stdout.out);

    // Decimal 4:8 gives the same frame as 0x04:0x08, and --to=text the same as no --to, so text is
    // the default. The output replaces the nec.txt that SetUp wrote.
    const ToolRun to_file = run({"make", "nec:4:8", "--to=text", "-o", dir.file("nec.txt")});
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.out + to_file.err, "");
    EXPECT_EQ(read_file(dir.file("nec.txt")), golden);

    // A field out of range is a fault of the command line, hence status 2 and the pointer to
    // --help. An RC5 address has five bits, so 31 is the last and 32 the first refused.
    const ToolRun bad = run({"make", "rc5:32:1"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "quivox-ir: address 32 is past 31 (0x1F) (see quivox-ir --help)\n");
}

// Random fields for each protocol that info identifies.
std::vector<std::string> random_arguments(std::mt19937& r) {
    // Gives a decimal number from 0 to below - 1. Which of two calls within one string draws first
    // is left to the compiler, so a test may expect properties of these frames but no particular
    // values for a seed.
    auto n = [&r](uint32_t below) { return std::to_string(r() % below); };
    uint32_t necx = 0;
    // Draws again while the high byte is the inverse of the low one, as in 0xFB04, where ~0x04 &
    // 0xFF is 0xFB. Plain NEC sends its 8-bit address 0x04 in just that way, so the result would
    // be a nec frame again and not an extended one.
    do {
        necx = r() % 65536;
    } while ((necx >> 8) == (~necx & 0xFF));
    uint32_t samsungx = 0;
    // The same for Samsung, whose plain form repeats the address byte: 0x0707 is samsung address
    // 7, so equal bytes are drawn again.
    do {
        samsungx = r() % 65536;
    } while ((samsungx >> 8) == (samsungx & 0xFF));
    // Each bound is the number of values the field can hold, such as 32 for five bits; a larger
    // one would make the tool refuse the argument. The last field of rc5 and rc6 is the toggle, 0
    // or 1.
    return {"nec:" + n(256) + ":" + n(256),
            "necx:" + std::to_string(necx) + ":" + n(256),
            "samsung:" + n(256) + ":" + n(256),
            "samsungx:" + std::to_string(samsungx) + ":" + n(256),
            "jvc:" + n(256) + ":" + n(256),
            "sony12:" + n(32) + ":" + n(128),
            "sony15:" + n(256) + ":" + n(128),
            "sony20:" + n(32) + ":" + n(128) + ":" + n(256),
            "rc5:" + n(32) + ":" + n(128) + ":" + n(2),
            "rc6:" + n(256) + ":" + n(256) + ":" + n(2),
            "panasonic:" + n(4096) + ":" + n(256)};
}

TEST_F(CommandLine, MakeThenInfoIdentifiesTheSameFrameInEveryFormat) {
    // A fixed seed, so that a failure comes back on the next run. Eight rounds of 11 arguments in
    // five formats make 440 round trips.
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        for (const std::string& argument : random_arguments(random)) {
            // The reference is built straight from the argument, without the command line or a
            // file, so an error in writing or reading a format cannot hide in both sides.
            const IrSignal wanted = made_signal(argument);
            const std::string frame = identified(wanted);
            std::string why;
            for (const char* format : {"text", "pronto", "mode2", "lircd", "ir-ctl"}) {
                const std::string path = dir.file(std::string("made.") + format);
                const ToolRun made = run({"make", argument, "--to", format, "-o", path});
                // Stops the test at once: after a failed make, path could be missing or still hold
                // the previous frame of this format, and the checks below would mislead.
                ASSERT_EQ(made.status, 0) << argument << " " << format << ": " << made.err;
                EXPECT_EQ(made.err, "") << argument << " " << format;
                LoadedSignal loaded;
                ASSERT_TRUE(load_sample_file(path, BY_CONTENT, {25584}, loaded, why))
                    << argument << " " << format << ": " << why;
                // Pronto keeps the carrier as a whole number of units of about 0.241 us, so 38000
                // Hz becomes 0x006D (109) and reads back near 38029 Hz. The other formats must
                // return it exactly. The check works both ways: a Pronto carrier that came back
                // unchanged would fail too.
                EXPECT_EQ(loaded.signal.carrier_hz == wanted.carrier_hz,
                          std::string(format) != "pronto")
                    << argument << " " << format;
                EXPECT_EQ(identified(loaded.signal), frame) << argument << " " << format;
            }
        }
    }
}

TEST_F(CommandLine, ConvertReadsEveryKindOfInputAndSaysWhatItAssumed) {
    write_file(dir.file("bare.mode2"), "pulse 9000\nspace 4500\npulse 560\n");
    // The assumption is told on standard error only, so standard output holds nothing but the
    // converted signal and can be piped on.
    const ToolRun mode2 = run({"convert", dir.file("bare.mode2"), "--to", "ir-ctl"});
    EXPECT_EQ(mode2.status, 0);
    EXPECT_EQ(mode2.out, "carrier 38000\npulse 9000\nspace 4500\npulse 560\n");
    EXPECT_EQ(mode2.err,
              "quivox-ir: " + dir.file("bare.mode2") + ": no carrier given: 38000 Hz assumed\n");

    // --from reads a file as the format named, whatever it looks like.
    write_file(dir.file("odd"), "carrier 40000\npulse 2400\n");
    // These lines would also pass for mode2; --from settles the matter without a look at the
    // content.
    const ToolRun forced = run({"convert", "--from", "ir-ctl", dir.file("odd"), "--to", "mode2"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out, "carrier 40000\npulse 2400\n");

    // A binary sample file is decoded at the speed given, as info does.
    std::vector<uint32_t> durations(made_signal("jvc:0x03:0x17").durations_us);
    // synthesize_waveform gets a pointer and no count: the 0 marks the end of the durations.
    durations.push_back(0);
    std::vector<uint8_t> capture(SAMPLE_BUFFER_SIZE);
    // Goes in as the most bytes allowed and is taken afterwards as the number written, to which
    // the capture is cut. The 30000 in the call must match --speed 30000 below, or the durations
    // would be read back in the wrong scale.
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(durations.data(), 38000, 30000, capture.data(), length);
    capture.resize(length);
    write_bytes(dir.file("jvc.bin"), capture);
    const ToolRun binary = run({"convert", "--speed", "30000", dir.file("jvc.bin"), "--to", "lircd",
                                "--name", "KEY_OK", "-o", dir.file("jvc.lircd")});
    EXPECT_EQ(binary.status, 0) << binary.err;
    EXPECT_EQ(binary.err, "");
    const std::string lircd = read_file(dir.file("jvc.lircd"));
    // One decoded code of that name.
    EXPECT_NE(lircd.find("\n          KEY_OK "), std::string::npos) << lircd;
    LoadedSignal loaded;
    std::string why;
    ASSERT_TRUE(load_sample_file(dir.file("jvc.lircd"), BY_CONTENT, {1}, loaded, why)) << why;
    EXPECT_EQ(loaded.format, format_named("lircd"));
    // The scancode puts the address above the command byte: 0x03 and 0x17 give 0x317.
    EXPECT_EQ(identified(loaded.signal), "JVC address 0x03, command 0x17, scancode jvc:0x317");

    // A text sample file without a CARRIER line is given 38000 Hz too.
    write_file(dir.file("bare.txt"), "1:9000 uSec\r\n0:4500 uSec\r\n1:560 uSec\r\n");
    const ToolRun text = run({"convert", dir.file("bare.txt"), "--to", "pronto"});
    // Durations are counted in carrier periods: at about 38029 Hz, 9000 us is 342 (0x0156), 4500
    // us 171 (0x00AB) and 560 us 21 (0x0015). Pronto words come in pairs, and this signal ends on
    // a pulse, so a closing space of 100 ms is added: 3803 periods, 0x0EDB.
    EXPECT_EQ(text.out, "0000 006D 0002 0000 0156 00AB 0015 0EDB\n");
    EXPECT_EQ(text.err,
              "quivox-ir: " + dir.file("bare.txt") + ": no carrier given: 38000 Hz assumed\n");
}

// Passing a limit of playing is a warning and no failure: the status stays 0 and the file holds
// every duration. There are two limits, one on the number of durations and one on the bytes they
// take at the given speed. A lower speed value means more bytes: 60000 us takes 4477 at 25584 but
// 10413 at 11000.
TEST_F(CommandLine, WhatQuivoxWouldNotPlayIsWrittenWholeWithOneLine) {
    struct Case {
        const char* what;
        size_t runs;
        // Needs 32 bits: cut to 16, the 96000 us of the last case would be 30464, and five of them
        // would take 11365 bytes and wrongly seem to fit.
        uint32_t us;
        const char* speed;
        const char* warning;  // after "quivox-ir: OUT: "
    } cases[] = {
        {"600 durations fit", 600, 100, "25584", ""},
        // 262144 x trunc(100 x 0.5969606 x 0.125) = 262144 x 7 bytes.
        {"durations past the bound do not", 262150, 100, "25584",
         "more than quivox plays (262150 durations of at most 262144, 1835008 bytes of at most "
         "29999 at speed 25584); written whole"},
        // 3 x 60000 us at 25584: 3 x trunc(60000 x 0.5969606 x 0.125) = 3 x 4477 bytes.
        {"few long durations at the default speed fit", 3, 60000, "25584", ""},
        {"the same at a faster loop do not", 3, 60000, "11000",
         "more than quivox plays (31239 bytes of at most 29999 at speed 11000); written whole"},
        // Durations past 16 bits count whole, as quivox now plays them.
        {"a held button's gaps", 5, 96000, "25584",
         "more than quivox plays (35815 bytes of at most 29999 at speed 25584); written whole"},
    };
    for (const Case& c : cases) {
        std::string mode2 = "carrier 38000\n";
        for (size_t i = 0; i < c.runs; ++i) {
            mode2 += (i % 2 == 0 ? "pulse " : "space ") + std::to_string(c.us) + "\n";
        }
        write_file(dir.file("long.mode2"), mode2);
        const std::string out = dir.file("long.txt");
        const ToolRun r =
            run({"convert", dir.file("long.mode2"), "--speed", c.speed, "--to", "text", "-o", out});
        EXPECT_EQ(r.status, 0) << c.what;
        // An empty warning in the table means that standard error must be empty.
        EXPECT_EQ(r.err, *c.warning ? "quivox-ir: " + out + ": " + c.warning + "\n" : "") << c.what;
        // The text format has four lines besides the one for each duration, so a file cut short at
        // a limit would be found here.
        EXPECT_EQ(lines_of(read_file(out)), 4 + c.runs) << c.what;
    }
}

TEST_F(CommandLine, BadInputOfEachFormatEndsWithOneLineAndStatus1) {
    struct Case {
        const char* name;
        const char* content;
        std::string error;  // after "quivox-ir: FILE": ":LINE: WHAT", or ": WHAT"
    } cases[] = {
        {"bad.pronto", "0000 006D 0002 0000\n0156 00AB 0015\n",
         ":2: 2 + 0 burst pairs announce 8 words, the code has 7"},
        {"bad.mode2", "carrier 38000\npulse 9000\nspace -4500\n",
         ":3: space needs whole microseconds from 0 to 4294967295, not '-4500'"},
        {"bad.lircd", "begin remote\n  flags RAW_CODES\n  begin raw_codes\n    name K\n    9000\n",
         ":5: no 'end raw_codes'"},
        {"bad.ir-ctl", "carrier 38000\n+9000 -4500\n+56O\n",
         ":3: a pulse needs whole microseconds from 0 to 4294967295, not '56O'"},
        {"empty.ir-ctl", "# nothing\n", std::string(": ") + UNRECOGNISED},
    };
    for (const Case& c : cases) {
        write_file(dir.file(c.name), c.content);
        const ToolRun r = run({"convert", dir.file(c.name), "--to", "text", "-o", dir.file("out")});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "quivox-ir: " + dir.file(c.name) + c.error + "\n") << c.name;
        // The input is read in full before the output is opened, so a failure leaves no file.
        EXPECT_FALSE(file_exists(dir.file("out"))) << c.name;
    }
    // A signal that the target format cannot hold names the output.
    write_file(dir.file("low.mode2"), "carrier 50\npulse 9000\n");
    // The frequency word has 16 bits. A carrier of 50 Hz would need about 82900 units of 0.241 us,
    // past 65535; 64 Hz is the lowest whole frequency that fits.
    const ToolRun low = run({"convert", dir.file("low.mode2"), "--to", "pronto"});
    EXPECT_EQ(low.status, 1);
    EXPECT_EQ(low.err,
              "quivox-ir: standard output: cannot be written as pronto: a carrier of 50 Hz has no "
              "Pronto frequency word (64 Hz to 8 MHz)\n");
    EXPECT_EQ(low.out, "");
    // info reads the exchange formats too, and names their faults alike.
    const ToolRun info = run({"info", dir.file("bad.mode2")});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "quivox-ir: " + dir.file("bad.mode2") +
                            ":3: space needs whole microseconds from 0 to 4294967295, not "
                            "'-4500'\n");
}

}  // namespace

namespace {

TEST_F(CommandLine, ConvertOfSeveralFilesMakesOneRemoteNamedAfterThem) {
    write_file(dir.file("mute.mode2"),
               "carrier 36000\npulse 2400\nspace 600\npulse 1200\n"
               "space 45000\n");
    write_file(dir.file("play.pronto"), "0000 006D 0002 0000 0156 00AB 0015 05F1\n");
    const ToolRun r = run({"convert", dir.file("nec.txt"), dir.file("mute.mode2"),
                           dir.file("play.pronto"), "--to", "lircd", "-o", dir.file("tv.conf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quivox-ir: " + dir.file("tv.conf") +
                         ": the codes have different carriers: the remote's is the first's, "
                         "38000 Hz\n");
    const std::string remote = read_file(dir.file("tv.conf"));
    // The first and the last match being at the same place rules out a second remote.
    EXPECT_EQ(remote.find("begin remote"), remote.rfind("begin remote")) << remote;
    // The closing space of mute, the one that ends on a space (Pronto's is
    // no part of the signal); the carrier of the first.
    EXPECT_NE(remote.find("  frequency   38000\n  gap      45000\n"), std::string::npos) << remote;
    // Each code named after its file by the key-naming rule: KEY_MUTE is
    // the kernel's key, nec none.
    for (const char* name : {"nec", "KEY_MUTE", "KEY_PLAY"}) {
        // Reads one code by name out of the remote just written, so the names are tested by use
        // and not just by their text.
        const ReadResult code = read_signal(remote, *format_named("lircd"), name);
        ASSERT_TRUE(code.ok) << name << ": " << code.error;
        // An odd count means that the code starts and ends on a pulse: a closing space belongs to
        // the remote's gap and not to the code.
        EXPECT_EQ(code.signal.durations_us.size() % 2, 1u) << name;
    }
    EXPECT_EQ(read_signal(remote, *format_named("lircd"), "KEY_MUTE").signal.durations_us,
              (std::vector<uint32_t>{2400, 600, 1200}));

    // What the one carrier and the one gap of a remote lose is said.
    write_file(dir.file("stop.mode2"), "carrier 38000\npulse 2400\nspace 50000\n");
    // Unlike the run above, two of these files end on a space, and on different ones, so the gap
    // draws a line as well as the carrier. The signals are still converted, so the status is 0.
    const ToolRun differing = run({"convert", dir.file("nec.txt"), dir.file("mute.mode2"),
                                   dir.file("stop.mode2"), "--to", "lircd"});
    EXPECT_EQ(differing.status, 0);
    EXPECT_EQ(differing.err,
              "quivox-ir: standard output: the codes have different carriers: the remote's is "
              "the first's, 38000 Hz\n"
              "quivox-ir: standard output: the codes end on spaces of 45000 to 50000 us: the "
              "remote's gap is 45000 us\n");
}

TEST_F(CommandLine, ConvertOfSeveralFilesToOtherFormatsWritesOneFileEachIntoADirectory) {
    write_file(dir.file("mute.mode2"), "carrier 36000\npulse 2400\nspace 600\npulse 1200\n");
    // Not there yet: with several FILEs, convert creates the directory that -o names and calls
    // each file after its input, with the format's name as the ending.
    const std::string out = dir.file("out");
    const ToolRun r =
        run({"convert", dir.file("nec.txt"), dir.file("mute.mode2"), "--to", "pronto", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    // The carrier word 0x0073 (115) stands for about 36045 Hz, where 2400 us is 86.5 periods,
    // rounded to 0x0057 (87), and 1200 us is 43 (0x002B). The last word is the added 100 ms again,
    // 3604 periods.
    EXPECT_EQ(read_file(out + "/mute.pronto"), "0000 0073 0002 0000 0057 0016 002B 0E14\n");
    EXPECT_EQ(read_file(out + "/nec.pronto").rfind("0000 006D 0022 0000 0156 00AB", 0), 0u);
    // A directory that already exists is used as it is, and the new files join the .pronto ones.
    const ToolRun again =
        run({"convert", dir.file("nec.txt"), dir.file("mute.mode2"), "--to", "ir-ctl", "-o", out});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(out + "/mute.ir-ctl"),
              "carrier 36000\npulse 2400\nspace 600\npulse 1200\n");
    EXPECT_TRUE(file_exists(out + "/nec.ir-ctl"));
}

TEST_F(CommandLine, ConvertOfSeveralFilesGoesOnPastABadOneAndRefusesTwoOfOneName) {
    // Holds a second file whose name without its ending is nec. The first FILE of a name keeps it
    // and the later one is refused, since codes of a remote are told apart by name.
    TempDir other;
    write_file(other.file("nec.mode2"), "pulse 9000\n");
    write_file(dir.file("two words.mode2"), "pulse 9000\n");
    // Only the first of the five FILEs can be used. The other four get one line each, in order,
    // and the remote is still written with the code that is left.
    const ToolRun r =
        run({"convert", dir.file("nec.txt"), dir.file("gone.txt"), other.file("nec.mode2"),
             dir.file("two words.mode2"), dir.file("prose"), "--to", "lircd"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quivox-ir: " + dir.file("gone.txt") +
                  ": No such file or directory\n"
                  "quivox-ir: " +
                  other.file("nec.mode2") +
                  ": another FILE already gives the code name nec\n"
                  "quivox-ir: " +
                  dir.file("two words.mode2") +
                  ": 'two words' cannot name a lircd.conf code: one word without blanks "
                  "or #\n"
                  "quivox-ir: " +
                  dir.file("prose") +
                  ": " + UNRECOGNISED + "\n");
    EXPECT_NE(r.out.find("\n          nec "), std::string::npos) << r.out;  // decoded, NEC1
    EXPECT_EQ(r.out.find("name gone"), std::string::npos) << r.out;

    // A conflict among the arguments themselves, hence status 2, whereas the -o below is well
    // formed and fails with 1 because of what it finds on the disk.
    const ToolRun named = run({"convert", dir.file("nec.txt"), other.file("nec.mode2"), "--to",
                               "lircd", "--name", "KEY_X"});
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err,
              "quivox-ir: --name names the code of one FILE; with several, each is named after "
              "its file (see quivox-ir --help)\n");
    // An ordinary file where a directory is needed.
    write_file(dir.file("file"), "");
    const ToolRun not_dir = run({"convert", dir.file("nec.txt"), other.file("nec.mode2"), "--to",
                                 "text", "-o", dir.file("file")});
    EXPECT_EQ(not_dir.status, 1);
    EXPECT_EQ(not_dir.err, "quivox-ir: " + dir.file("file") +
                               ": not a directory, as -o must be for several FILEs\n");
}

}  // namespace
