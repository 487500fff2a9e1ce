/*
 * Plays text sample files through the menu flow and the command-line flow, and checks both the
 * messages and the bytes that reach the port. A fixture writes the sample file, feeds standard
 * input, captures the output and holds the recording platform that receives the signal. The
 * expected bytes come from synthesize_waveform itself, so these tests cover the way from file to
 * port rather than the waveform's shape.
 */
#include "textsamples/play_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/textsamples/text_streams.h"
#include "textsamples/pulse_table.h"
#include "textsamples/synthesis.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The tests repeat these durations by hand as 9000, 4500 and 560, so a change here must be made
// there too.
const char* const NEC_HEAD =
    "# QUIVOX by Velmarck\r\n"
    "CARRIER 38000\r\n"
    "1:9000 uSec\r\n"
    "0:4500 uSec\r\n"
    "1:560 uSec\r\n";

// The bytes that synthesis gives for `durations` at 38000 Hz and speed
// 25584, as far as they are sent.
std::vector<uint8_t> expected_signal(std::vector<uint32_t> durations) {
    // synthesize_waveform is given no count, so the list must carry its own closing 0. The vector
    // is a copy, and the caller's stays as it was.
    durations.push_back(0);
    std::vector<uint8_t> bytes(MAX_PLAY_BYTES);
    // Goes in as the room in the buffer and comes back as the bytes used, to which the buffer is
    // then cut.
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(durations.data(), 38000, DEFAULT_SPEED_FILE, bytes.data(), length);
    bytes.resize(length);
    return bytes;
}

// The speed and port are globals that the flows read, so they are reset on both sides of a test:
// one that changes them cannot affect the next, here or in another fixture.
class PlayTextTest : public testing::Test {
protected:
    void SetUp() override {
        cpu_speed = DEFAULT_SPEED_FILE;
        lpt_port = 1;
    }
    void TearDown() override {
        cpu_speed = DEFAULT_SPEED_FILE;
        lpt_port = 1;
    }

    // Each call overwrites the same file, so a path from an earlier call then leads to the new
    // content.
    std::string sample(const std::string& content) {
        const std::string path = dir.file("sample.txt");
        write_file(path, content);
        return path;
    }

    // Runs the menu flow with `input` on standard input; returns its output.
    std::string play_from_menu(const std::string& input) {
        set_standard_input(dir, input);
        CaptureStdout();
        play_text();
        return GetCapturedStdout();
    }

    // Runs the "-text" flow; `out` and `err` get what it printed.
    void play_from_command_line(const std::string& path, std::string& out, std::string& err) {
        CaptureStdout();
        CaptureStderr();
        play_text_file(path.c_str());
        err = GetCapturedStderr();
        out = GetCapturedStdout();
    }

    TempDir dir;
    RecordingPlatform platform;
};

TEST_F(PlayTextTest, MenuFlowReportsEachStepAndSendsTheSynthesizedSignal) {
    const std::string path = sample(NEC_HEAD);
    // 8376 bits are 1047 bytes: at about 13.4 us a byte, 9000, 4500 and 560 us come to 671, 335
    // and 41 whole bytes.
    EXPECT_EQ(play_from_menu(path + "\n"),
              "TEXT file to play: Reading waveform file...\n"
              "Frequency: 38000 Hertz\n"
              "Synthesizing waveform...\n"
              "Final length: 8376 bits\n"
              "Playing waveform...\n"
              "Completed.\n\n");
    const std::vector<uint8_t> expected = expected_signal({9000, 4500, 560});
    const std::vector<uint8_t> sent = sent_bytes(platform, LPT1_DATA);
    EXPECT_EQ(sent, expected) << first_difference_of(expected, sent);
    EXPECT_EQ(platform.writes_to(LPT1_DATA).back(), 0) << "the emitter is left dark";
}

TEST_F(PlayTextTest, MenuFlowUsesTheSelectedPortAndSpeed) {
    lpt_port = 2;
    cpu_speed = 12000;
    const std::string path = sample(NEC_HEAD);
    play_from_menu(path + "\n");
    EXPECT_TRUE(platform.writes_to(LPT1_DATA).empty());
    // Synthesized here because expected_signal is tied to the default speed, while this test plays
    // at 12000.
    const uint32_t durations[] = {9000, 4500, 560, 0};
    std::vector<uint8_t> expected(MAX_PLAY_BYTES);
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(durations, 38000, 12000, expected.data(), length);
    expected.resize(length);
    EXPECT_EQ(sent_bytes(platform, LPT2_DATA), expected);
}

struct MenuCase {
    const char* what;
    std::string content;  // of the sample file; unused when the name is missing
    std::string input;    // "@" stands for the sample file's path
    std::string out;
    // Is 0 for the errors, and also for a file with a carrier but no durations, which plays
    // through to "Completed."
    size_t sent_bytes;
};

TEST_F(PlayTextTest, MenuFlowReportsWhatItCannotPlay) {
    // 14 us is one byte at speed 25584.
    std::string six_hundred = "CARRIER 38000\r\n";
    for (int i = 0; i < 600; ++i) six_hundred += "1:14 uSec\r\n";
    std::string past_the_bound = "CARRIER 38000\r\n";
    // Two limits meet here. The table keeps 262144 durations and reports the other 45; at a byte
    // each, those kept would still overfill the play buffer, so the signal stops at 29999 bytes,
    // or 239992 bits.
    for (uint32_t i = 0; i < MAX_PULSE_DURATIONS + 45; ++i) past_the_bound += "1:14 uSec\r\n";
    const std::vector<MenuCase> cases = {
        {"a name that cannot be opened", "", "no/such/file\n",
         "TEXT file to play: ERROR!  Unable to open file for reading!\n\n", 0},
        {"a directory", "", "/\n",
         "TEXT file to play: ERROR!  Unable to open file for reading!\n\n", 0},
        {"end of input at the prompt", "", "", "TEXT file to play: \n", 0},
        {"no carrier line", "1:9000 uSec\r\n", "@\n",
         "TEXT file to play: Reading waveform file...\nERROR!  No carrier frequency in file!\n\n",
         0},
        {"a carrier of 0", "CARRIER 0\r\n1:9000 uSec\r\n", "@\n",
         "TEXT file to play: Reading waveform file...\nERROR!  No carrier frequency in file!\n\n",
         0},
        {"no duration line", "CARRIER 38000\r\n", "@\n",
         "TEXT file to play: Reading waveform file...\nFrequency: 38000 Hertz\n"
         "Synthesizing waveform...\nFinal length: 0 bits\nPlaying waveform...\nCompleted.\n\n",
         0},
        {"600 durations are all played", six_hundred, "@\n",
         "TEXT file to play: Reading waveform file...\nFrequency: 38000 Hertz\n"
         "Synthesizing waveform...\nFinal length: 4800 bits\nPlaying waveform...\nCompleted.\n\n",
         600},
        {"durations past the bound", past_the_bound, "@\n",
         "TEXT file to play: Reading waveform file...\nFrequency: 38000 Hertz\n"
         "Ignored 45 durations past the first 262144.\n"
         "Synthesizing waveform...\nFinal length: 239992 bits\nPlaying waveform...\n"
         "Completed.\n\n",
         MAX_PLAY_BYTES},
    };
    for (const MenuCase& c : cases) {
        // One platform serves all the cases and its events pile up, so without this each count
        // would include the signals sent before it.
        platform.events.clear();
        const std::string path = sample(c.content);
        std::string input = c.input;
        // Searching backwards from position 0 tests the prefix alone, so "@\n" becomes the path
        // and a newline, while "no/such/file\n" and the empty input stay as they are.
        if (input.rfind('@', 0) == 0) input = path + input.substr(1);
        EXPECT_EQ(play_from_menu(input), c.out) << c.what;
        EXPECT_EQ(sent_bytes(platform, LPT1_DATA).size(), c.sent_bytes) << c.what;
    }
}

// The message names what the backend drives: the parallel port, or the
// device another backend puts behind the ports.
TEST_F(PlayTextTest, APortThatCannotBeHadIsReportedByEitherFlow) {
    // The port is claimed only after synthesis, so the menu flow still prints its steps up to
    // "Playing waveform..." before the message.
    platform.claim_succeeds = false;
    const std::string path = sample(NEC_HEAD);
    for (const UnavailableDevice& device : UNAVAILABLE_DEVICES) {
        // Installs the operations again under the new name but leaves the other members alone, so
        // the refusal set above holds for both devices.
        platform.name_device(device.name);
        EXPECT_EQ(play_from_menu(path + "\n"),
                  "TEXT file to play: Reading waveform file...\n"
                  "Frequency: 38000 Hertz\n"
                  "Synthesizing waveform...\n"
                  "Final length: 8376 bits\n"
                  "Playing waveform...\n" +
                      std::string(device.message));

        std::string out, err;
        play_from_command_line(path, out, err);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, device.message);
        // Events are not cleared between rounds, so this covers both flows and the devices tried
        // so far: no read, write or mask took place.
        EXPECT_TRUE(platform.events.empty());
    }
}

TEST_F(PlayTextTest, CommandLineFlowSendsSilently) {
    std::string out, err;
    play_from_command_line(sample(NEC_HEAD), out, err);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(sent_bytes(platform, LPT1_DATA), expected_signal({9000, 4500, 560}));
}

TEST_F(PlayTextTest, CommandLineFlowReportsErrorsOnStandardErrorWithTheName) {
    struct ErrorCase {
        std::string path;
        std::string err;
    };
    // Without a blank the digits belong to the first word, so the line gives no carrier although
    // it begins with CARRIER.
    const std::string no_carrier = sample("CARRIER38000\r\n1:9000 uSec\r\n");
    const std::vector<ErrorCase> cases = {
        {"no/such/file", "ERROR!  Unable to open \"no/such/file\" for reading!\n\n"},
        {no_carrier, "ERROR!  No carrier frequency in \"" + no_carrier + "\"!\n\n"},
    };
    for (const ErrorCase& c : cases) {
        std::string out, err;
        play_from_command_line(c.path, out, err);
        EXPECT_EQ(out, "") << c.path;
        EXPECT_EQ(err, c.err) << c.path;
    }
    // One check after the loop is enough, since events from either case would still be in the
    // list.
    EXPECT_TRUE(platform.events.empty()) << "nothing sent";
}

}  // namespace
