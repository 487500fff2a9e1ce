// Recording and playing binary sample files through the quivox executable on
// the simulated PC: receiver bits in, files out; files in, emitter bytes out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string RECORD_INTRO =
    "\n\nPlace remote 3-6\" in front of the sensor and press the button to record.\n"
    "Waiting for code...\n";
const std::string SAVE_PROMPT = "BINARY file to save as: ";
const std::string PLAY_PROMPT = "BINARY file to play: ";

// A signal of `size` bytes that is never all dark and ends lit.
std::vector<uint8_t> signal_bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 73 + 5) | 0x10);
    return bytes;
}

// What the simulated receiver shows a capture: one byte 0x01 (seven dark
// samples, then the light that ends the wait), then `window`.
std::string receiver_file(const std::vector<uint8_t>& window) {
    return std::string(1, '\x01') + std::string(window.begin(), window.end());
}

// The part of the output that follows `prompt`, up to the next "Menu".
std::string after(const std::string& out, const std::string& prompt) {
    const size_t at = out.find(prompt);
    if (at == std::string::npos) return "<no \"" + prompt + "\">";
    const size_t from = at + prompt.size();
    return out.substr(from, out.find("Menu", from) - from);
}

class BinaryFlows : public testing::Test {
protected:
    ProgramRun run(const std::string& input, std::vector<std::string> args = {}) {
        ProgramOptions options;
        options.input = input;
        options.args = std::move(args);
        options.cwd = dir.path();
        options.env = env;
        options.timeout_ms = 10000;  // a flow that hangs fails in seconds
        return run_program(options);
    }
    void receive(const std::vector<uint8_t>& window) {
        write_file(dir.file("receiver.bits"), receiver_file(window));
        env.push_back({"QUIVOX_SIM_RECEIVER_BITS", dir.file("receiver.bits")});
    }
    std::string emitter() {
        env.push_back({"QUIVOX_SIM_EMITTER", dir.file("emitter.bin")});
        return dir.file("emitter.bin");
    }

    TempDir dir;
    std::vector<std::pair<std::string, std::string>> env;
};

// The length is the index of the last lit byte; the file holds the bytes
// before it.
TEST_F(BinaryFlows, RecordStoresTheTrimmedCapture) {
    const std::vector<uint8_t> window = signal_bytes(200);
    receive(window);
    const ProgramRun r = run("3\nrecorded.bin\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(RECORD_INTRO + "Code acquired.  Length = 1592 bits\n" + SAVE_PROMPT +
                         "\n\nMenu"),
              std::string::npos)
        << r.out;
    const std::vector<uint8_t> expected(window.begin(), window.begin() + 199);
    EXPECT_EQ(first_difference(std::string(expected.begin(), expected.end()),
                               read_file(dir.file("recorded.bin"))),
              "identical");
}

TEST_F(BinaryFlows, PlaybackSendsTheFileByteForByte) {
    const std::vector<uint8_t> file = signal_bytes(1000);
    write_bytes(dir.file("signal.bin"), file);
    const std::string emitted = emitter();

    const ProgramRun menu = run("4\nsignal.bin\n7\n");
    ASSERT_EQ(menu.exit_status, 0) << menu.err;
    EXPECT_EQ(after(menu.out, PLAY_PROMPT),
              "Code loaded.  Length = 8000 bits\nPlaying code...\nCompleted.\n\n");
    EXPECT_EQ(first_difference(read_file(dir.file("signal.bin")), read_file(emitted)), "identical");

    // The command line plays it again, silently; the emitter file grows.
    const ProgramRun option = run("", {"-binary", "signal.bin"});
    EXPECT_EQ(option.exit_status, 0);
    EXPECT_EQ(option.out, "");
    EXPECT_EQ(option.err, "");
    const std::string twice = read_file(dir.file("signal.bin")) + read_file(dir.file("signal.bin"));
    EXPECT_EQ(first_difference(twice, read_file(emitted)), "identical");
}

// A playback looped back into a recording gives the file again, less its
// last byte: the length rule keeps the last lit byte out.
TEST_F(BinaryFlows, APlaybackLoopedBackIsRecordedAgain) {
    const std::vector<uint8_t> file = signal_bytes(500);
    write_bytes(dir.file("first.bin"), file);
    const std::string emitted = emitter();
    ASSERT_EQ(run("", {"-binary", "first.bin"}).exit_status, 0);

    env.push_back({"QUIVOX_SIM_RECEIVER_BITS", dir.file("loop.bits")});
    write_file(dir.file("loop.bits"), std::string(1, '\x01') + read_file(emitted));
    const ProgramRun r = run("3\nsecond.bin\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(first_difference(std::string(file.begin(), file.end() - 1),
                               read_file(dir.file("second.bin"))),
              "identical");
}

// A device without end would be read for ever: it is refused.
TEST_F(BinaryFlows, BinaryOptionReportsAnUnopenableFileOnStandardError) {
    const ProgramRun r =
        run("", {"-binary", "no such file.bin", "-binary", "/dev/zero", "-binary"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "");
    // The missing value after the last option reads as an empty name.
    EXPECT_EQ(r.err,
              "ERROR!  Unable to open \"no such file.bin\" for reading!\n\n"
              "ERROR!  Unable to open \"/dev/zero\" for reading!\n\n"
              "ERROR!  Unable to open \"\" for reading!\n\n");
}

TEST_F(BinaryFlows, MenuFlowsReportUnopenableFiles) {
    receive(signal_bytes(20));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    const struct {
        const char* input;
        const std::string& prompt;
        const char* expected;
    } cases[] = {
        {"3\nmissing/dir/x.bin\n7\n", SAVE_PROMPT,
         "ERROR!  Unable to open file for writing!\n\n\n\n"},
        {"3\npipe\n7\n", SAVE_PROMPT, "ERROR!  Unable to open file for writing!\n\n\n\n"},
        {"4\nmissing.bin\n7\n", PLAY_PROMPT, "ERROR!  Unable to open file for reading!\n\n"},
        {"4\n.\n7\n", PLAY_PROMPT, "ERROR!  Unable to open file for reading!\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ProgramRun r = run(c.input);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(after(r.out, c.prompt), c.expected);
        EXPECT_EQ(r.err, "");
    }
}

// A full disk is reported, not passed off as a saved recording.
TEST_F(BinaryFlows, AFailedWriteIsReported) {
    receive(signal_bytes(20));
    const ProgramRun r = run("3\n/dev/full\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(after(r.out, SAVE_PROMPT), "ERROR!  Unable to write file!\n\n\n\n");
}

// A receiver that never lights: the wait gives up, no length, no prompt.
TEST_F(BinaryFlows, NoSignalEndsTheRecordingWithAMessage) {
    write_file(dir.file("dark.bits"), "");
    env.push_back({"QUIVOX_SIM_RECEIVER_BITS", dir.file("dark.bits")});
    const ProgramRun r = run("3\nnever.bin\n7\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(after(r.out, RECORD_INTRO), "ERROR!  No signal from the receiver!\n\n");
    EXPECT_EQ(r.out.find(SAVE_PROMPT), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("never.bin")));
}

TEST_F(BinaryFlows, EndOfInputAtANamePromptOpensNoFile) {
    receive(signal_bytes(20));
    for (const char* input : {"3\n", "4\n  \n"}) {
        SCOPED_TRACE(input);
        const ProgramRun r = run(input);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_FALSE(r.timed_out);
        const std::string prompt = input[0] == '3' ? SAVE_PROMPT : PLAY_PROMPT;
        EXPECT_EQ(after(r.out, prompt), "\n");
    }
    // Nothing was created beside the receiver's input.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"receiver.bits"});
}

}  // namespace
