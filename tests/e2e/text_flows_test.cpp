// Recording and playing text sample files through the quivox executable on
// the simulated PC: receiver bits or the built-in remote in, text files out;
// text files in, emitter bytes out; and a recording looped back through a
// playback.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sampling/binary_files.h"
#include "sampling/sample_buffer.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "textsamples/decoder.h"
#include "textsamples/synthesis.h"
#include "textsamples/text_file.h"

namespace {

const std::string RECORD_INTRO =
    "\n\nPlace remote 3-6\" in front of the sensor and press the button to record.\n"
    "Waiting for code...\n";
const std::string SAVE_PROMPT = "TEXT file to save as: ";
const std::string PLAY_PROMPT = "TEXT file to play: ";
const std::string HEADER =
    "# QUIVOX by Velmarck\r\n"
    "# https://quivox.example.org/\r\n"
    "# Sample recorded on: ";

// A small NEC-style frame at 38000 Hz, as a user's file would hold it.
const std::string NEC_FILE =
    "# QUIVOX by Velmarck\r\n"
    "CARRIER 38000\r\n"
    "1:9000 uSec\r\n"
    "0:4500 uSec\r\n"
    "1:560 uSec\r\n"
    "0:1690 uSec\r\n"
    "1:560 uSec\r\n"
    "0:560 uSec\r\n"
    "1:560 uSec\r\n";
const std::vector<uint32_t> NEC_DURATIONS = {9000, 4500, 560, 1690, 560, 560, 560, 0};

// The part of the output that follows `prompt`, up to the next "Menu".
std::string after(const std::string& out, const std::string& prompt) {
    const size_t at = out.find(prompt);
    if (at == std::string::npos) return "<no \"" + prompt + "\">";
    const size_t from = at + prompt.size();
    return out.substr(from, out.find("Menu", from) - from);
}

// What the decoder writes for `window` (the capture length being the index
// of its last non-zero byte) at `carrier` and the default speed.
std::string decoded(const std::vector<uint8_t>& window, int32_t carrier) {
    uint16_t length = static_cast<uint16_t>(window.size() - 1);
    while (length > 0 && window[length] == 0) --length;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&text, &size);
    {
        TextWriter writer(file);
        writer.print("CARRIER %ld\n", static_cast<long>(carrier));
        decode_pulses(static_cast<uint32_t>(carrier), DEFAULT_SPEED_FILE, window.data(), length,
                      writer);
    }
    std::fclose(file);
    std::string result(text, size);
    std::free(text);
    return result;
}

// What synthesis gives for `durations` (0-terminated) at 38000 Hz, as far as
// it is sent.
std::string synthesized(const std::vector<uint32_t>& durations, int32_t speed) {
    std::vector<uint8_t> bytes(MAX_PLAY_BYTES);
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(durations.data(), 38000, speed, bytes.data(), length);
    return std::string(bytes.begin(), bytes.begin() + length);
}

// A recorded file read independently of the program's reader: the carrier
// and the durations in file order.
struct Recording {
    long carrier = -1;
    std::vector<long> durations;
    std::string date;
};

Recording parse_recording(const std::string& content) {
    Recording recording;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string date_prefix = "# Sample recorded on: ";
        if (line.rfind(date_prefix, 0) == 0) recording.date = line.substr(date_prefix.size());
        if (line.rfind("CARRIER ", 0) == 0) recording.carrier = std::stol(line.substr(8));
        if (line.size() > 2 && line[1] == ':')
            recording.durations.push_back(std::stol(line.substr(2)));
    }
    return recording;
}

// The receiver's view of a capture: one byte 0x01 (seven dark samples, then
// the light that ends the wait), then `window`.
std::string receiver_file(const std::string& window) { return std::string(1, '\x01') + window; }

// A window of two bursts of a carrier of one cycle per byte, ten dark bytes
// apart, and a byte that the capture length leaves out.
std::vector<uint8_t> two_bursts() {
    std::vector<uint8_t> window(61, 0);
    for (int i = 0; i < 20; ++i) window[i] = 0xF0;
    for (int i = 30; i < 50; ++i) window[i] = i % 3 == 0 ? 0xE0 : 0xF0;
    window[60] = 0x80;
    return window;
}

class TextFlows : public testing::Test {
protected:
    ProgramRun run(const std::string& input, std::vector<std::string> args = {}) {
        ProgramOptions options;
        options.input = input;
        options.args = std::move(args);
        options.cwd = dir.path();
        options.env = env;
        return run_program(options);
    }
    void set(const std::string& name, const std::string& value) {
        for (auto& entry : env) {
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        }
        env.push_back({name, value});
    }
    void receive(const std::string& window) {
        write_file(dir.file("receiver.bits"), receiver_file(window));
        set("QUIVOX_SIM_RECEIVER_BITS", dir.file("receiver.bits"));
    }
    std::string emitter() {
        set("QUIVOX_SIM_EMITTER", dir.file("emitter.bin"));
        return dir.file("emitter.bin");
    }

    TempDir dir;
    std::vector<std::pair<std::string, std::string>> env;
};

TEST_F(TextFlows, RecordWritesTheHeaderAndWhatTheDecoderGives) {
    const std::vector<uint8_t> window = two_bursts();
    receive(std::string(window.begin(), window.end()));
    const ProgramRun r = run("5\nremote.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;

    // The first run of three zero bytes is at byte 20: the preamble is 19.
    const int32_t carrier = estimate_carrier(DEFAULT_SPEED_FILE, window.data(), 19);
    EXPECT_EQ(after(r.out, "Choice: "),
              RECORD_INTRO + "Code acquired.  Length = 480 bits\n" + SAVE_PROMPT +
                  "Decoding signal...\nPreamble: 19 bytes...\nFrequency: " +
                  std::to_string(carrier) + " Hertz\nWrote file.\n\n\n");

    const std::string content = read_file(dir.file("remote.txt"));
    ASSERT_EQ(content.compare(0, HEADER.size(), HEADER), 0) << content;
    const size_t date_end = content.find("\r\n", HEADER.size());
    ASSERT_NE(date_end, std::string::npos);
    EXPECT_EQ(date_end - HEADER.size(), 24u) << content.substr(HEADER.size(), 30);
    const std::string body = content.substr(date_end + 2);
    EXPECT_EQ(body, decoded(window, carrier)) << first_difference(decoded(window, carrier), body);
}

TEST_F(TextFlows, RecordDatesTheFileInEnglishWhateverTheLocale) {
    const std::vector<uint8_t> window = two_bursts();
    receive(std::string(window.begin(), window.end()));
    set("LC_ALL", "de_DE.UTF-8");
    set("TZ", "UTC");
    ASSERT_EQ(run("5\nremote.txt\n7\n").exit_status, 0);
    const std::string date = parse_recording(read_file(dir.file("remote.txt"))).date;
    ASSERT_EQ(date.size(), 24u) << date;
    EXPECT_NE(std::string("Sun Mon Tue Wed Thu Fri Sat").find(date.substr(0, 3)), std::string::npos)
        << date;
    EXPECT_NE(
        std::string("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec").find(date.substr(4, 3)),
        std::string::npos)
        << date;
    // The day in two digits, never a blank.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[8])) &&
                std::isdigit(static_cast<unsigned char>(date[9])))
        << date;
    EXPECT_EQ(date.substr(10, 1) + date.substr(13, 1) + date.substr(16, 1) + date.substr(19, 1),
              " :: ")
        << date;
}

TEST_F(TextFlows, RecordReportsAFileThatCannotBeOpenedOrWritten) {
    const std::vector<uint8_t> window = two_bursts();
    receive(std::string(window.begin(), window.end()));

    ProgramRun r = run("5\nno/such/dir/remote.txt\n7\n");
    EXPECT_EQ(after(r.out, SAVE_PROMPT), "ERROR!  Unable to open file for writing!\n\n\n\n");

    r = run("5\n/dev/full\n7\n");
    const std::string reply = after(r.out, SAVE_PROMPT);
    EXPECT_EQ(reply.find("Wrote file."), std::string::npos) << reply;
    const std::string tail = std::string(WRITE_FAILED_MESSAGE) + "\n\n";
    ASSERT_GE(reply.size(), tail.size()) << reply;
    EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail) << reply;
}

// The built-in remote, recorded at the default speed, comes out in true
// microseconds: its NEC frame of a 9000 us mark, a 4500 us space, 32 bits of
// a 560 us mark and a 560 or 1690 us space, and a closing mark.
TEST_F(TextFlows, RecordOfTheBuiltInRemoteShowsItsFrame) {
    const ProgramRun r = run("5\nremote.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Recording recording = parse_recording(read_file(dir.file("remote.txt")));
    EXPECT_NEAR(recording.carrier, 38000, 760);
    ASSERT_EQ(recording.durations.size(), 67u) << r.out;
    EXPECT_NEAR(recording.durations[0], 9000, 30);
    EXPECT_NEAR(recording.durations[1], 4500, 30);
    for (size_t i = 2; i < recording.durations.size(); ++i) {
        const long d = recording.durations[i];
        if (i % 2 == 0) {
            EXPECT_NEAR(d, 560, 30) << "mark " << i;
        } else {
            EXPECT_TRUE(std::labs(d - 560) <= 30 || std::labs(d - 1690) <= 30)
                << "space " << i << ": " << d;
        }
    }
}

TEST_F(TextFlows, PlayFromTheMenuSendsWhatSynthesisGives) {
    write_file(dir.file("nec.txt"), NEC_FILE);
    const std::string emitted = emitter();
    const ProgramRun r = run("6\nnec.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string expected = synthesized(NEC_DURATIONS, DEFAULT_SPEED_FILE);
    EXPECT_EQ(after(r.out, PLAY_PROMPT),
              "Reading waveform file...\nFrequency: 38000 Hertz\nSynthesizing waveform...\n"
              "Final length: " +
                  std::to_string(expected.size() * 8) +
                  " bits\nPlaying waveform...\nCompleted.\n\n");
    EXPECT_EQ(first_difference(expected, read_file(emitted)), "identical");
}

TEST_F(TextFlows, PlayFromTheCommandLineSendsSilentlyAtTheGivenSpeed) {
    write_file(dir.file("nec.txt"), NEC_FILE);
    const std::string emitted = emitter();

    ProgramRun r = run("", {"-text", "nec.txt"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string at_default = synthesized(NEC_DURATIONS, DEFAULT_SPEED_FILE);
    EXPECT_EQ(first_difference(at_default, read_file(emitted)), "identical");

    // "-speed" before "-text" changes the waveform.
    std::remove(emitted.c_str());
    r = run("", {"-speed", "12000", "-text", "nec.txt"});
    EXPECT_EQ(r.err, "");
    const std::string at_12000 = synthesized(NEC_DURATIONS, 12000);
    ASSERT_NE(at_12000, at_default);
    EXPECT_EQ(first_difference(at_12000, read_file(emitted)), "identical");
}

TEST_F(TextFlows, PlayFromTheCommandLineReportsErrorsOnStandardError) {
    write_file(dir.file("nocarrier.txt"), "CARRIER38000\r\n1:9000 uSec\r\n");
    write_file(dir.file("nec.txt"), NEC_FILE);
    const std::string emitted = emitter();
    const ProgramRun r =
        run("", {"-text", "missing.txt", "-text", "nocarrier.txt", "-text", "nec.txt"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ERROR!  Unable to open \"missing.txt\" for reading!\n\n"
              "ERROR!  No carrier frequency in \"nocarrier.txt\"!\n\n");
    // The options after an error still run.
    EXPECT_EQ(first_difference(synthesized(NEC_DURATIONS, DEFAULT_SPEED_FILE), read_file(emitted)),
              "identical");
}

// Record the built-in remote, play the file into the emitter, loop the
// emitter back into the receiver and record again: each run comes back within
// one carrier period and one byte of the first recording.
TEST_F(TextFlows, RecordPlayRecordRoundTrip) {
    const std::string emitter_path = emitter();
    ProgramRun r = run("5\nfirst.txt\n6\nfirst.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    receive(read_file(emitter_path));
    r = run("5\nsecond.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const Recording first = parse_recording(read_file(dir.file("first.txt")));
    const Recording second = parse_recording(read_file(dir.file("second.txt")));
    ASSERT_GT(first.carrier, 0);
    const double tolerance = 1e6 / first.carrier + 8 / 0.596960604;
    EXPECT_NEAR(second.carrier, first.carrier, first.carrier * 0.02);
    ASSERT_EQ(second.durations.size(), first.durations.size());
    for (size_t i = 0; i < first.durations.size(); ++i) {
        EXPECT_NEAR(second.durations[i], first.durations[i], tolerance) << "run " << i;
    }
}

// Files of 255 durations or fewer, each under 65536 us, are read and sent
// exactly as before durations were kept past 16 bits and 255 entries: the
// emitter files in tests/data/text_playback/ were written then.
TEST_F(TextFlows, ShortFilesSendWhatTheyAlwaysSent) {
    const std::string data = std::string(QUIVOX_TEST_DATA) + "/text_playback/";
    const struct {
        const char* file;
        const char* speed;
        const char* golden;
    } cases[] = {
        {"nec_frame", "25584", "nec_frame"},
        {"nec_frame", "12000", "nec_frame_speed_12000"},
        {"full_table", "25584", "full_table"},  // 255 durations
        {"full_table", "60000", "full_table_speed_60000"},
        {"long_durations", "25584", "long_durations"},  // 65535 and -1: the buffer fills
        {"odd_lines", "25584", "odd_lines"},
        {"zero_ends", "25584", "zero_ends"},
    };
    const std::string emitted = emitter();
    for (const auto& c : cases) {
        std::remove(emitted.c_str());
        const ProgramRun r = run("", {"-speed", c.speed, "-text", data + c.file + ".txt"});
        EXPECT_EQ(r.err, "") << c.golden;
        const std::string golden = read_file(data + c.golden + ".emitter");
        ASSERT_FALSE(golden.empty()) << c.golden;
        EXPECT_EQ(first_difference(golden, read_file(emitted)), "identical") << c.golden;
    }
}

// An NEC button held through the capture window: the frame, then a repeat
// frame every 108 ms, with gaps of 40 and 96 ms.
std::vector<uint32_t> held_nec_button() {
    std::vector<uint32_t> d{9000, 4500};
    const uint32_t code = 0x04FB08F7;
    for (int bit = 31; bit >= 0; --bit) {
        d.push_back(560);
        d.push_back(((code >> bit) & 1) != 0 ? 1690 : 560);
    }
    d.push_back(560);
    d.push_back(40020);
    for (int repeat = 0; repeat < 3; ++repeat) {
        if (repeat > 0) d.push_back(96190);
        d.insert(d.end(), {9000, 2250, 560});
    }
    return d;
}

std::string text_sample_of(const std::vector<uint32_t>& durations, uint32_t carrier) {
    std::string text = "CARRIER " + std::to_string(carrier) + "\r\n";
    for (size_t i = 0; i < durations.size(); ++i) {
        text += (i % 2 == 0 ? "1:" : "0:") + std::to_string(durations[i]) + " uSec\r\n";
    }
    return text;
}

// Recorded by menu item 5 from the simulated remote, played with -text into
// the emitter, looped back and recorded again: the gaps past 65 ms come back
// whole, and every run within 40 us of the first recording.
TEST_F(TextFlows, AHeldButtonPlaysBackWithItsLongGaps) {
    const std::vector<uint32_t> held = held_nec_button();
    write_file(dir.file("held.txt"), text_sample_of(held, 38000));
    set("QUIVOX_SIM_REMOTE", dir.file("held.txt"));
    ProgramRun r = run("5\nfirst.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Recording first = parse_recording(read_file(dir.file("first.txt")));
    // The remote's runs, the last mark's silence trimmed, within 0.2 %.
    ASSERT_EQ(first.durations.size(), held.size()) << r.out;
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_NEAR(first.durations[i], held[i], held[i] * 0.002 + 40) << "run " << i;
    }

    const std::string emitted = emitter();
    r = run("", {"-text", "first.txt"});
    ASSERT_EQ(r.err, "");
    receive(read_file(emitted));
    r = run("5\nsecond.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Recording second = parse_recording(read_file(dir.file("second.txt")));
    EXPECT_NEAR(second.carrier, first.carrier, first.carrier * 0.02);
    ASSERT_EQ(second.durations.size(), first.durations.size());
    for (size_t i = 0; i < first.durations.size(); ++i) {
        EXPECT_NEAR(second.durations[i], first.durations[i], 40) << "run " << i;
    }
}

// An air conditioner's 600 durations play whole: the menu's length is that
// of all of them, and a recording of what was sent gives them back.
TEST_F(TextFlows, ASixHundredDurationSignalPlaysWhole) {
    // 430 us marks, spaces of 430 and 1290 us in turn: 32, 32 and 96 bytes.
    std::vector<uint32_t> durations;
    for (int i = 0; i < 600; ++i) durations.push_back(i % 4 == 3 ? 1290 : 430);
    write_file(dir.file("ac.txt"), text_sample_of(durations, 38000));
    const std::string emitted = emitter();
    const ProgramRun r = run("6\nac.txt\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const long bytes = 300 * 32 + 150 * 32 + 150 * 96;
    EXPECT_NE(r.out.find("Final length: " + std::to_string(bytes * 8) + " bits\n"),
              std::string::npos)
        << r.out;
    const std::string sent = read_file(emitted);
    EXPECT_EQ(sent.size(), static_cast<size_t>(bytes));

    receive(sent);
    ASSERT_EQ(run("5\nback.txt\n7\n").exit_status, 0);
    const Recording back = parse_recording(read_file(dir.file("back.txt")));
    // The closing space is the silence after the signal, trimmed.
    ASSERT_EQ(back.durations.size(), 599u);
    for (size_t i = 0; i < back.durations.size(); ++i) {
        EXPECT_NEAR(back.durations[i], durations[i], 40) << "run " << i;
    }
}

}  // namespace
