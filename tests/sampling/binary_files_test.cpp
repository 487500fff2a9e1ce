/*
 * Drives the playing and recording of raw sample files from prompt to port, on a platform that
 * records port accesses instead of making them. Input comes from a file put in place of stdin,
 * output is captured and compared to the letter, and the levels written to the data port are
 * packed back into bytes to compare with the file played. Recording goes the other way: bytes
 * become receiver levels, and the file saved is read back. The port number is a global, so it is
 * set before each test.
 */
#include "sampling/binary_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/support/recording_platform.h"
#include "tests/support/temp_dir.h"

namespace {

// This is printed before the port is claimed, so it also precedes the message for an unavailable
// port.
const char* const RECORD_INTRO =
    "\n\nPlace remote 3-6\" in front of the sensor and press the button to record.\n"
    "Waiting for code...\n";

class BinaryFilesTest : public testing::Test {
protected:
    // Port 1 is the one whose data register sent() looks at.
    void SetUp() override { lpt_port = 1; }

    // Standard input for the flow's name prompt.
    void answer(const std::string& input) {
        write_file(dir.file("stdin"), input);
        // Reopening stdin drops what an earlier answer left unread, so each flow starts at the
        // beginning of its own input.
        ASSERT_NE(std::freopen(dir.file("stdin").c_str(), "r", stdin), nullptr);
    }

    // The bytes the emitter was sent, packed 8 writes to a byte.
    std::vector<uint8_t> sent() const {
        std::vector<uint8_t> levels = platform.writes_to(LPT1_DATA);
        if (!levels.empty()) levels.pop_back();  // the closing write of 0
        std::vector<uint8_t> bytes(levels.size() / 8, 0);
        // Bit 7 goes out first: the levels 1 0 1 0 0 0 0 0 pack into 0xA0. Only bit 0 of a write
        // is the emitter's level.
        for (size_t i = 0; i < levels.size(); ++i) {
            bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (levels[i] & 1) << (7 - i % 8));
        }
        return bytes;
    }

    TempDir dir;
    RecordingPlatform platform;
};

// The step 37 is odd, so 256 neighbouring bytes all differ (11, 48, 85 and so on) and a byte lost
// or moved shows in a comparison.
std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// Receiver levels that show `bytes` in a capture's window.
std::vector<bool> levels_for(const std::vector<uint8_t>& bytes) {
    // One dark read and then one light read get the capture through its two waits; neither is
    // stored as a sample.
    std::vector<bool> levels{false, true};
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) levels.push_back(((byte >> bit) & 1) != 0);
    }
    return levels;
}

// The length printed is that of the part played: 29999 x 8 = 239992 bits, not the file's 320000.
TEST_F(BinaryFilesTest, PlaysAtMost29999BytesOfALongerFile) {
    const std::vector<uint8_t> file = pattern(40000);
    write_bytes(dir.file("long.bin"), file);
    answer(dir.file("long.bin") + "\n");
    testing::internal::CaptureStdout();
    play_binary();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BINARY file to play: Code loaded.  Length = 239992 bits\nPlaying code...\n"
              "Completed.\n\n");
    const std::vector<uint8_t> bytes = sent();
    EXPECT_EQ(first_difference(std::string(file.begin(), file.begin() + MAX_PLAY_BYTES),
                               std::string(bytes.begin(), bytes.end())),
              "identical");
}

TEST_F(BinaryFilesTest, AnEmptyFilePlaysNoSampleAndRestsTheEmitterOnce) {
    write_file(dir.file("empty.bin"), "");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    play_binary_file(dir.file("empty.bin").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Interrupts are masked and unmasked around no writes at all, and the closing 0 is still sent.
    EXPECT_EQ(platform.trace(), "mask\nunmask\nout 0x378 0x00\n");
}

// A missing file and a directory (which opens on Linux but cannot be read)
// are both reported as unopenable, and nothing is sent.
TEST_F(BinaryFilesTest, AFileThatCannotBeReadIsReportedAndNothingSent) {
    for (const std::string& path : {dir.file("missing.bin"), dir.path()}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        play_binary_file(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR!  Unable to open \"" + path + "\" for reading!\n\n");

        // The prompted flow reports on stdout and leaves the path out, where the call above
        // reports on stderr and names it.
        answer(path + "\n");
        testing::internal::CaptureStdout();
        play_binary();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "BINARY file to play: ERROR!  Unable to open file for reading!\n\n");
        EXPECT_TRUE(platform.events.empty());
    }
}

TEST_F(BinaryFilesTest, RecordsTheTrimmedLengthAndStoresThatManyBytes) {
    std::vector<uint8_t> window(SAMPLE_BUFFER_SIZE, 0);
    // The OR with 1 keeps bytes 0 to 100 from being zero, so the last non-zero byte is at index
    // 100. That index is taken as the length, hence 100 bytes and 800 bits.
    for (size_t i = 0; i <= 100; ++i) window[i] = static_cast<uint8_t>(i | 1);
    platform.receiver_levels = levels_for(window);
    // The 240,000 reads of the window need not be kept as events here.
    platform.record_reads = false;
    // Blanks before the name are skipped and the first blank after it ends it.
    answer("  " + dir.file("rec.bin") + "   rest\n");
    testing::internal::CaptureStdout();
    record_binary();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(RECORD_INTRO) +
                  "Code acquired.  Length = 800 bits\nBINARY file to save as: \n\n");
    // Bytes 0 to 99: the byte at index 100 lies just past the length.
    EXPECT_EQ(read_bytes(dir.file("rec.bin")),
              std::vector<uint8_t>(window.begin(), window.begin() + 100));
    // The rest of the answer's line is left for the next read.
    char rest[16] = {};
    ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
    EXPECT_STREQ(rest, "   rest\n");
}

// The message names what the backend drives: the parallel port, or the
// device another backend puts behind the ports.
TEST_F(BinaryFilesTest, AnUnavailablePortEndsTheFlowWithAMessage) {
    platform.claim_succeeds = false;
    write_bytes(dir.file("a.bin"), pattern(10));
    for (const UnavailableDevice& device : UNAVAILABLE_DEVICES) {
        platform.name_device(device.name);
        testing::internal::CaptureStdout();
        // No answer is needed, as the flow ends before it asks for a file name.
        record_binary();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string(RECORD_INTRO) + device.message);

        // The file is loaded before the port is claimed, so its length, 10 x 8 = 80 bits, is
        // printed ahead of the message.
        answer(dir.file("a.bin") + "\n");
        testing::internal::CaptureStdout();
        play_binary();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("BINARY file to play: Code loaded.  Length = 80 bits\n"
                              "Playing code...\n") +
                      device.message);

        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(play_binary_file(dir.file("a.bin").c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), device.message);
        // A failed claim must come before any masking or port access, in all three flows.
        EXPECT_TRUE(platform.events.empty());
    }
}

}  // namespace
