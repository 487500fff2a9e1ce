// quivox-ir over what quivox itself records from the simulated PC's
// built-in remote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/simulated_pc.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramRun quivox_ir(const std::string& cwd, std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    return run_quivox_ir(QUIVOX_IR_BINARY, cwd, std::move(args), "", std::move(env));
}

// Plays `file` with quivox -text on the simulated PC and returns what
// `quivox-ir info` finds in the bytes the emitter was sent, decoded at the
// speed quivox synthesized them at (25584, no QUIVOX.INI).
std::string played_frames(const std::string& cwd, const std::string& file) {
    const std::string emitter = cwd + "/emitter.bin";
    std::remove(emitter.c_str());
    ProgramOptions options;
    options.cwd = cwd;
    options.args = {"-text", file};
    options.env = {{"QUIVOX_SIM_EMITTER", emitter}};
    const ProgramRun play = run_program(options);
    if (play.exit_status != 0 || !play.err.empty()) return "quivox -text failed: " + play.err;
    const ProgramRun info = quivox_ir(cwd, {"info", "--binary", "--speed", "25584", "emitter.bin"});
    std::string frames;
    for (size_t at = info.out.find("  frame "); at != std::string::npos;
         at = info.out.find("  frame ", at + 1)) {
        frames += info.out.substr(at + 12, info.out.find(" at ", at) - at - 12) + "\n";
    }
    return frames.empty() ? info.out + info.err : frames;
}

// The durations of a text sample file's duration lines, and its CARRIER.
struct TextLines {
    long carrier = 0;
    std::vector<long> durations;
};
TextLines text_lines(const std::string& text) {
    TextLines lines;
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        const std::string line = text.substr(start, stop - start);
        start = stop + 1;
        if (line.rfind("CARRIER ", 0) == 0) lines.carrier = std::atol(line.c_str() + 8);
        if (line.size() > 2 && line[1] == ':')
            lines.durations.push_back(std::atol(line.c_str() + 2));
    }
    return lines;
}

// Every well-formedness error xmllint finds in `path`; empty when there is none.
std::string xml_errors(const std::string& path) {
    ProgramOptions options;
    options.binary = "/usr/bin/xmllint";
    options.program_name = "xmllint";
    options.args = {"--noout", path};
    const ProgramRun run = run_program(options);
    if (run.exit_status == 127) return "xmllint is missing (package libxml2-utils)";
    return run.exit_status == 0 ? ""
                                : run.err + " (status " + std::to_string(run.exit_status) + ")";
}

class RecordedRemote : public ::testing::Test {
protected:
    void SetUp() override {
        // Menu item 5 records power.txt, item 3 power.bin, from the built-in remote.
        ProgramOptions options;
        options.cwd = dir.path();
        options.input = "5\npower.txt\n3\npower.bin\n7\n";
        const ProgramRun run = run_program(options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        ASSERT_TRUE(file_exists(dir.file("power.txt")));
        ASSERT_TRUE(file_exists(dir.file("power.bin")));
        char expected[64];
        std::snprintf(expected, sizeof expected, "NEC address 0x%02X, command 0x%02X",
                      unsigned(BUILTIN_REMOTE_ADDRESS), unsigned(BUILTIN_REMOTE_COMMAND));
        builtin_frame = expected;
    }
    TempDir dir;
    std::string builtin_frame;
};

TEST_F(RecordedRemote, InfoIdentifiesTheBuiltInRemoteInBothKindsOfFile) {
    const ProgramRun run = quivox_ir(dir.path(), {"info", "power.txt", "power.bin"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const size_t binary = run.out.find("power.bin: binary sample file");
    ASSERT_EQ(run.out.rfind("power.txt: text sample file\n", 0), 0u) << run.out;
    ASSERT_NE(binary, std::string::npos) << run.out;
    // Once for each file, and both at the same place of the signal.
    EXPECT_NE(run.out.find("  frame 1   " + builtin_frame + " at 0.000 ms, scancode nec:"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  frame 1   " + builtin_frame + " at 0.000 ms, scancode nec:", binary),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  runs      34 marks, 33 spaces"), std::string::npos) << run.out;

    const ProgramRun json = quivox_ir(dir.path(), {"info", "--json", "power.bin"});
    EXPECT_EQ(json.exit_status, 0);
    char fields[192];
    std::snprintf(fields, sizeof fields,
                  "\"protocol\":\"NEC\",\"variant\":\"standard\",\"start_us\":0,");
    EXPECT_NE(json.out.find(fields), std::string::npos) << json.out;
    std::snprintf(fields, sizeof fields,
                  "\"address\":%u,\"command\":%u,\"scancode\":\"nec:0x%x\","
                  "\"irp\":{\"protocol\":\"NEC2\",\"parameters\":{\"D\":%u,\"S\":%u,\"F\":%u}}",
                  unsigned(BUILTIN_REMOTE_ADDRESS), unsigned(BUILTIN_REMOTE_COMMAND),
                  unsigned(BUILTIN_REMOTE_ADDRESS << 8 | BUILTIN_REMOTE_COMMAND),
                  unsigned(BUILTIN_REMOTE_ADDRESS), unsigned(255 - BUILTIN_REMOTE_ADDRESS),
                  unsigned(BUILTIN_REMOTE_COMMAND));
    EXPECT_NE(json.out.find(fields), std::string::npos) << json.out;
}

TEST_F(RecordedRemote, BinaryFilesAreDecodedAtTheSpeedOfTheOptionElseOfQuivoxIni) {
    write_file(dir.file("QUIVOX.INI"), "SPEED = 51168\r\nLPT = 1\r\n");
    // Twice the speed figure is half the sample rate: every run twice as long.
    const ProgramRun ini = quivox_ir(dir.path(), {"info", "power.bin"});
    EXPECT_NE(ini.out.find("decoded at speed 51168"), std::string::npos) << ini.out;
    EXPECT_NE(ini.out.find("frames    none identified"), std::string::npos) << ini.out;
    EXPECT_NE(ini.out.find("marks     1092 to 18004 us"), std::string::npos) << ini.out;
    const ProgramRun recorded = quivox_ir(dir.path(), {"info", "--decoder=quivox", "power.bin"});
    EXPECT_NE(recorded.out.find("marks     1105 to 17987 us"), std::string::npos) << recorded.out;
    // With no frame found, the report says which speed read the file and
    // what decides it.
    EXPECT_NE(ini.out.find("  note      no frame found at speed 51168 (from QUIVOX.INI here): "),
              std::string::npos)
        << ini.out;
    EXPECT_NE(ini.out.find("--speed N, or that machine's QUIVOX.INI, decides how the file is read"),
              std::string::npos)
        << ini.out;

    const ProgramRun option = quivox_ir(dir.path(), {"info", "--speed", "25584", "power.bin"});
    EXPECT_NE(option.out.find("decoded at speed 25584"), std::string::npos) << option.out;
    EXPECT_NE(option.out.find(builtin_frame), std::string::npos) << option.out;
}

TEST_F(RecordedRemote, PlotsAreWellFormedSvg) {
    const ProgramRun plot = quivox_ir(dir.path(), {"plot", "power.txt", "-o", "power.svg"});
    EXPECT_EQ(plot.exit_status, 0) << plot.err;
    EXPECT_EQ(xml_errors(dir.file("power.svg")), "");
    const std::string svg = read_file(dir.file("power.svg"));
    EXPECT_NE(svg.find(">" + builtin_frame + "</text>"), std::string::npos);

    const ProgramRun raw = quivox_ir(
        dir.path(), {"plot", "--raw", "--from", "0", "--to", "2", "power.bin", "-o", "raw.svg"});
    EXPECT_EQ(raw.exit_status, 0) << raw.err;
    EXPECT_EQ(xml_errors(dir.file("raw.svg")), "");
    EXPECT_NE(read_file(dir.file("raw.svg")).find("class=\"samples\""), std::string::npos);
}

TEST_F(RecordedRemote, ExitStatusesOfAConsoleTool) {
    const ProgramRun usage = quivox_ir(dir.path(), {"info", "--speed", "fast", "power.txt"});
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1) << usage.err;

    const ProgramRun missing = quivox_ir(dir.path(), {"info", "gone.txt", "power.txt"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "quivox-ir: gone.txt: No such file or directory\n");
    EXPECT_NE(missing.out.find(builtin_frame), std::string::npos);

    const ProgramRun help = quivox_ir(dir.path(), {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quivox-ir info", 0), 0u) << help.out;
}

TEST_F(RecordedRemote, EveryFormatCarriesTheRecordingBackToQuivox) {
    // Through the format and back to a text sample file, then played: the
    // emitter is sent the built-in remote's frame again.
    for (const char* source : {"power.txt", "power.bin"}) {
        const ProgramRun direct =
            quivox_ir(dir.path(), {"convert", source, "--to", "text", "-o", "direct.txt"});
        ASSERT_EQ(direct.exit_status, 0) << direct.err;
        const TextLines original = text_lines(read_file(dir.file("direct.txt")));
        ASSERT_EQ(original.durations.size(), 67u) << source;
        for (const char* format : {"text", "pronto", "mode2", "lircd", "lircd-raw", "ir-ctl"}) {
            const std::string what = std::string(source) + " as " + format;
            const ProgramRun there =
                quivox_ir(dir.path(), {"convert", source, "--to", format, "-o", "there"});
            ASSERT_EQ(there.exit_status, 0) << what << ": " << there.err;
            EXPECT_EQ(there.err, "") << what;
            const ProgramRun back =
                quivox_ir(dir.path(), {"convert", "there", "--to", "text", "-o", "back.txt"});
            ASSERT_EQ(back.exit_status, 0) << what << ": " << back.err;
            EXPECT_EQ(back.err, "") << what;
            const TextLines again = text_lines(read_file(dir.file("back.txt")));
            EXPECT_NEAR(double(again.carrier), double(original.carrier), original.carrier * 0.01)
                << what;
            ASSERT_EQ(again.durations.size(), original.durations.size()) << what;
            // Pronto keeps whole carrier periods, a decoded lircd.conf each
            // duration as the mean of its kind (LIRC takes it within 30 %
            // or 100 us), the others every microsecond.
            const bool decoded = std::string(format) == "lircd";
            const double resolution =
                std::string(format) == "pronto" ? 1e6 / double(original.carrier) : 0;
            for (size_t i = 0; i < again.durations.size(); ++i) {
                const double allowed =
                    decoded ? std::max(100.0, original.durations[i] * 0.3) : resolution;
                EXPECT_LE(std::abs(again.durations[i] - original.durations[i]), allowed)
                    << what << " at " << i;
            }
            EXPECT_EQ(played_frames(dir.path(), "back.txt"), builtin_frame + "\n") << what;
        }
    }
}

// The built-in remote at 38000 Hz and 50 % duty, sampled every 1673.5 ns:
// by default every cycle counts, and the runs come out as the remote sent
// them; --decoder=quivox gives the very lines quivox recorded.
TEST_F(RecordedRemote, BinaryFilesAreDecodedPreciselyOrAsQuivoxRecords) {
    const ProgramRun precise = quivox_ir(dir.path(), {"info", "--speed", "25584", "power.bin"});
    ASSERT_EQ(precise.exit_status, 0) << precise.err;
    // 38000 Hz in the microseconds of the speed 25584 (1.67515 us a sample):
    // 37962.5.
    EXPECT_NE(precise.out.find("  carrier   37963 Hz, duty cycle 50.0 %, measured over 34 marks\n"),
              std::string::npos)
        << precise.out;
    const ProgramRun recorded =
        quivox_ir(dir.path(), {"info", "--speed", "25584", "--decoder", "quivox", "power.bin"});
    EXPECT_NE(recorded.out.find(", estimated from a first burst of "), std::string::npos)
        << recorded.out;

    const TextLines quivox = text_lines(read_file(dir.file("power.txt")));
    const ProgramRun as_recorded = quivox_ir(dir.path(), {"convert", "--decoder=quivox", "--speed",
                                                          "25584", "power.bin", "--to", "text"});
    ASSERT_EQ(as_recorded.exit_status, 0) << as_recorded.err;
    const TextLines same = text_lines(as_recorded.out);
    EXPECT_EQ(same.carrier, quivox.carrier);
    EXPECT_EQ(same.durations, quivox.durations);

    const ProgramRun converted =
        quivox_ir(dir.path(), {"convert", "--speed", "25584", "power.bin", "--to", "text"});
    ASSERT_EQ(converted.exit_status, 0) << converted.err;
    const TextLines exact = text_lines(converted.out);
    const RemoteSignal remote = builtin_remote_signal();
    // The capture's stored length leaves out the byte in which the last mark
    // ends: that mark is cut short.
    ASSERT_EQ(exact.durations.size(), remote.durations_us.size());
    // Against the truth in the microseconds of the calibrated rate, within
    // what the capture can tell: half the dark phase of a period, one sample
    // period and 2 us.
    const double scale = 1000.0 / 1673.5 / 0.596960604;
    const double bound = 1e6 / 38000 / 4 + 1.6735 * scale + 2;
    for (size_t i = 0; i + 1 < exact.durations.size(); ++i) {
        EXPECT_NEAR(double(exact.durations[i]), remote.durations_us[i] * scale, bound) << i;
    }
}

TEST_F(RecordedRemote, ConvertedTextCarriesTheHeaderQuivoxWrites) {
    const ProgramRun r = quivox_ir(dir.path(), {"convert", "power.bin", "--to", "text"},
                                   {{"SOURCE_DATE_EPOCH", "889106829"}});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string recorded = read_file(dir.file("power.txt"));
    // The first two lines as quivox writes them; the date as given.
    const size_t second_end = recorded.find("\r\n", recorded.find("\r\n") + 2) + 2;
    EXPECT_EQ(r.out.substr(0, second_end), recorded.substr(0, second_end));
    EXPECT_EQ(r.out.substr(second_end, 48), "# Sample recorded on: Thu Mar 05 14:07:09 1998\r\n");
}

class MadeFrames : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(MadeFrames, MakeWritesTheGoldenFrameAtTheDateGiven) {
    const ProgramRun r = quivox_ir(dir.path(), {"make", "nec:0x04:0x08", "-o", "nec.txt"},
                                   {{"SOURCE_DATE_EPOCH", "889106829"}});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    // The field's NEC1, a unit of 564 us at 38.4 kHz, worked out by hand.
    const std::string golden = read_file(std::string(FORMATS_DATA_DIR) + "/nec1_4_8.txt");
    EXPECT_EQ(read_file(dir.file("nec.txt")), golden)
        << first_difference(golden, read_file(dir.file("nec.txt")));
}

TEST_F(MadeFrames, EveryProtocolPlaysThroughQuivoxToTheEmitter) {
    std::mt19937 random(2026);
    struct Case {
        std::string argument;
        std::string frame;  // as info reports it, checked against the argument below
    };
    char text[160];
    std::vector<Case> cases;
    for (int round = 0; round < 2; ++round) {
        const uint32_t a8 = random() % 256, c8 = random() % 256, a5 = random() % 32,
                       c7 = random() % 128, t = random() % 2, a12 = random() % 4096;
        std::snprintf(text, sizeof text, "NEC address 0x%02X, command 0x%02X", a8, c8);
        cases.push_back({"nec:" + std::to_string(a8) + ":" + std::to_string(c8), text});
        std::snprintf(text, sizeof text, "Samsung address 0x%02X, command 0x%02X", a8, c8);
        cases.push_back({"samsung:" + std::to_string(a8) + ":" + std::to_string(c8), text});
        std::snprintf(text, sizeof text, "JVC address 0x%02X, command 0x%02X", a8, c8);
        cases.push_back({"jvc:" + std::to_string(a8) + ":" + std::to_string(c8), text});
        std::snprintf(text, sizeof text, "Sony SIRC 12-bit address 0x%02X, command 0x%02X", a5, c7);
        cases.push_back({"sony12:" + std::to_string(a5) + ":" + std::to_string(c7), text});
        std::snprintf(text, sizeof text, "Sony SIRC 15-bit address 0x%02X, command 0x%02X", a8, c7);
        cases.push_back({"sony15:" + std::to_string(a8) + ":" + std::to_string(c7), text});
        std::snprintf(text, sizeof text,
                      "Sony SIRC 20-bit address 0x%02X, command 0x%02X, extended 0x%02X", a5, c7,
                      c8);
        cases.push_back(
            {"sony20:" + std::to_string(a5) + ":" + std::to_string(c7) + ":" + std::to_string(c8),
             text});
        std::snprintf(text, sizeof text, "RC5%s address 0x%02X, command 0x%02X, toggle %u",
                      c7 >= 64 ? " extended" : "", a5, c7, t);
        cases.push_back(
            {"rc5:" + std::to_string(a5) + ":" + std::to_string(c7) + ":" + std::to_string(t),
             text});
        std::snprintf(text, sizeof text, "RC6 mode 0 address 0x%02X, command 0x%02X, toggle %u", a8,
                      c8, t);
        cases.push_back(
            {"rc6:" + std::to_string(a8) + ":" + std::to_string(c8) + ":" + std::to_string(t),
             text});
        std::snprintf(text, sizeof text,
                      "Panasonic 48-bit vendor 0x2002, address 0x%03X, command 0x%02X", a12, c8);
        cases.push_back({"panasonic:" + std::to_string(a12) + ":" + std::to_string(c8), text});
    }
    const uint32_t necx = 0x1234 + random() % 256;  // the high byte 0x12 is no complement
    std::snprintf(text, sizeof text, "NEC extended address 0x%04X, command 0x%s", necx, "2A");
    cases.push_back({"necx:" + std::to_string(necx) + ":0x2A", text});
    for (const Case& c : cases) {
        const ProgramRun made = quivox_ir(dir.path(), {"make", c.argument, "-o", "frame.txt"});
        ASSERT_EQ(made.exit_status, 0) << c.argument << ": " << made.err;
        EXPECT_EQ(made.err, "") << c.argument;
        EXPECT_EQ(played_frames(dir.path(), "frame.txt"), c.frame + "\n") << c.argument;
    }
}

// The byte count that convert states is the one quivox -text then sends:
// the figure comes from quivox's own reader and synthesis.
TEST_F(MadeFrames, ConvertStatesTheBytesQuivoxSends) {
    const struct {
        const char* mode2;
        const char* figures;  // in "more than quivox plays (...)"; empty: no line
        size_t sent;          // bytes quivox -text sends at speed 25584
    } cases[] = {
        // A user's example: a 500 ms mark, 37310 + 74 + 41 bytes.
        {"carrier 38000\npulse 500000\nspace 1000\npulse 560\n",
         "37425 bytes of at most 29999 at speed 25584", 29999},
        // 402036 us just fills the 29999 bytes; one more microsecond does not fit.
        {"carrier 38000\npulse 402036\n", "", 29999},
        {"carrier 38000\npulse 402037\n", "30000 bytes of at most 29999 at speed 25584", 29999},
        // Gaps past 16 bits count whole: 7163 + 7163 + 41 bytes.
        {"carrier 38000\npulse 96000\nspace 96000\npulse 560\n", "", 14367},
    };
    for (const auto& c : cases) {
        write_file(dir.file("long.mode2"), c.mode2);
        const ProgramRun convert =
            quivox_ir(dir.path(), {"convert", "long.mode2", "--to", "text", "-o", "long.txt"});
        EXPECT_EQ(convert.exit_status, 0) << c.mode2;
        EXPECT_EQ(convert.err, *c.figures
                                   ? std::string("quivox-ir: long.txt: more than quivox plays (") +
                                         c.figures + "); written whole\n"
                                   : "")
            << c.mode2;

        std::remove(dir.file("emitter.bin").c_str());
        ProgramOptions play;
        play.cwd = dir.path();
        play.args = {"-text", "long.txt"};
        play.env = {{"QUIVOX_SIM_EMITTER", dir.file("emitter.bin")}};
        EXPECT_EQ(run_program(play).err, "") << c.mode2;
        EXPECT_EQ(read_file(dir.file("emitter.bin")).size(), c.sent) << c.mode2;
    }
}

TEST_F(MadeFrames, DamagedInputEndsWithOneLineNamingFileAndLine) {
    struct Case {
        const char* name;
        const char* content;
        const char* error;  // after "quivox-ir: FILE:"
    } cases[] = {
        {"bad.pronto", "0000 006D 0001 0000\n0156 00AX\n",
         "2: '00AX' is not a word of four hexadecimal digits"},
        {"bad.mode2", "pulse 9000\nsilence 4500\n",
         "2: expected 'pulse N', 'space N', 'timeout N' or 'carrier N', not 'silence ...'"},
        {"bad.lircd", "begin remote\n  flags XMP\n",
         "2: flags XMP: XMP is not read; the remotes read are of RAW_CODES, SPACE_ENC, "
         "SHIFT_ENC, RC5, RC6 or RCMM"},
        {"bad.ir-ctl", "carrier 38000\n+9000 -4500 +\n",
         "2: a pulse needs whole microseconds from 0 to 4294967295, not ''"},
    };
    for (const Case& c : cases) {
        write_file(dir.file(c.name), c.content);
        const ProgramRun r = quivox_ir(dir.path(), {"convert", c.name, "--to", "text"});
        EXPECT_EQ(r.exit_status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, std::string("quivox-ir: ") + c.name + ":" + c.error + "\n") << c.name;
    }
}

}  // namespace
