#include "textsamples/record_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sampling/binary_files.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/textsamples/text_streams.h"
#include "textsamples/decoder.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char* const INTRO =
    "\n\nPlace remote 3-6\" in front of the sensor and press the button to record.\n"
    "Waiting for code...\n";

// A capture window: two bursts of a carrier of one cycle per byte (4 light
// samples, 4 dark), apart by ten dark bytes, and a last byte that the
// capture length leaves out (it is the index of the last non-zero byte).
std::vector<uint8_t> two_bursts() {
    std::vector<uint8_t> window(61, 0);
    for (int i = 0; i < 20; ++i) window[i] = 0xF0;
    for (int i = 30; i < 50; ++i) window[i] = 0xF0;
    window[60] = 0x80;
    return window;
}

// The CARRIER line and the duration lines that the decoder gives for the
// first `length` bytes of `window` with `carrier`.
std::string decoded(const std::vector<uint8_t>& window, uint16_t length, int32_t carrier) {
    CollectingFile file;
    TextWriter writer(file.get());
    writer.print("CARRIER %ld\n", static_cast<long>(carrier));
    decode_pulses(static_cast<uint32_t>(carrier), cpu_speed, window.data(), length, writer);
    return file.text();
}

// "Www Mmm DD HH:MM:SS YYYY", English names, every number in full digits.
bool is_date(const std::string& text) {
    const std::string weekdays = "Sun Mon Tue Wed Thu Fri Sat ";
    const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";
    const std::string form = "www mmm 00 00:00:00 0000";
    if (text.size() != form.size()) return false;
    if (weekdays.find(text.substr(0, 4)) % 4 != 0 || months.find(text.substr(4, 4)) % 4 != 0) {
        return false;
    }
    for (size_t i = 8; i < form.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (form[i] == '0' ? !digit : text[i] != form[i]) return false;
    }
    return true;
}

class RecordTextTest : public testing::Test {
protected:
    void SetUp() override {
        cpu_speed = DEFAULT_SPEED_FILE;
        lpt_port = 1;
        platform.record_reads = false;
    }

    // Records `window` into the file named by `input`; returns the output.
    std::string record(const std::vector<uint8_t>& window, const std::string& input) {
        return record_levels(receiver_levels_for(window), input);
    }

    // The same for any receiver levels, one per status read.
    std::string record_levels(const std::vector<bool>& levels, const std::string& input) {
        platform.receiver_levels = levels;
        platform.status_reads = 0;  // each capture replays its window from the start
        set_standard_input(dir, input);
        CaptureStdout();
        record_text();
        return GetCapturedStdout();
    }

    // The file's lines after the three header lines, which are checked.
    std::string body_of(const std::string& path) {
        const std::string content = read_file(path);
        const std::string fixed =
            "# QUIVOX by Velmarck\r\n"
            "# https://quivox.example.org/\r\n"
            "# Sample recorded on: ";
        const size_t date_at = fixed.size();
        if (content.compare(0, fixed.size(), fixed) != 0 ||
            content.compare(date_at + 24, 2, "\r\n") != 0 ||
            !is_date(content.substr(date_at, 24))) {
            ADD_FAILURE() << "header of " << path << ":\n" << content.substr(0, 120);
            return "";
        }
        return content.substr(date_at + 26);
    }

    TempDir dir;
    RecordingPlatform platform;
};

TEST_F(RecordTextTest, WritesTheHeaderTheCarrierAndTheDecodedRuns) {
    const std::vector<uint8_t> window = two_bursts();
    const std::string path = dir.file("remote.txt");
    // A run of three zero bytes from byte 20: the preamble is 19 bytes.
    const int32_t carrier = estimate_carrier(cpu_speed, window.data(), 19);
    ASSERT_GT(carrier, 0);
    EXPECT_EQ(record(window, path + "\n"), std::string(INTRO) +
                                               "Code acquired.  Length = 480 bits\n"
                                               "TEXT file to save as: Decoding signal...\n"
                                               "Preamble: 19 bytes...\n"
                                               "Frequency: " +
                                               std::to_string(carrier) +
                                               " Hertz\n"
                                               "Wrote file.\n\n\n");
    EXPECT_EQ(body_of(path), decoded(window, 60, carrier));
}

struct FallbackCase {
    const char* what;
    std::vector<uint8_t> window;
    uint16_t length;
    const char* preamble_line;
};

TEST_F(RecordTextTest, AssumesTheCommonCarrierWhenTheFirstBurstGivesNone) {
    const std::vector<FallbackCase> cases = {
        {"three zero bytes at the start: preamble 65535",
         {0, 0, 0, 0xF0, 0xF0, 0x80},
         5,
         "Preamble: 65535 bytes...\n"},
        {"three zero bytes from byte 1: preamble 0",
         {0xF0, 0, 0, 0, 0xF0, 0x80},
         5,
         "Preamble: 0 bytes...\n"},
        {"a dark preamble: no level changes",
         {0, 0, 0xF0, 0, 0, 0, 0x80},
         6,
         "Preamble: 2 bytes...\n"},
        {"nothing captured after the first byte: length 0", {0xFF}, 0, "Preamble: 0 bytes...\n"},
    };
    for (const FallbackCase& c : cases) {
        const std::string path = dir.file("fallback.txt");
        const std::string length_line =
            "Code acquired.  Length = " + std::to_string(c.length * 8) + " bits\n";
        EXPECT_EQ(record(c.window, path + "\n"),
                  std::string(INTRO) + length_line + "TEXT file to save as: Decoding signal...\n" +
                      c.preamble_line +
                      "No carrier found in the first burst; assuming 38000 Hertz.\n"
                      "Frequency: 38000 Hertz\n"
                      "Wrote file.\n\n\n")
            << c.what;
        EXPECT_EQ(body_of(path), decoded(c.window, c.length, FALLBACK_CARRIER_HZ)) << c.what;
    }
}

TEST_F(RecordTextTest, ReportsAFileThatCannotBeOpenedOrWritten) {
    const std::string head = std::string(INTRO) +
                             "Code acquired.  Length = 480 bits\n"
                             "TEXT file to save as: ";
    EXPECT_EQ(record(two_bursts(), dir.file("no/such/dir.txt") + "\n"),
              head + "ERROR!  Unable to open file for writing!\n\n\n\n");

    // /dev/full opens, but the lines never reach it.
    const std::string out = record(two_bursts(), "/dev/full\n");
    EXPECT_EQ(out.find("Wrote file."), std::string::npos) << out;
    const std::string tail = std::string(WRITE_FAILED_MESSAGE) + "\n\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.rfind(head + "Decoding signal...\n", 0), 0u) << out;
}

TEST_F(RecordTextTest, EndsWithoutAFileWhenThereIsNoNameOrNoSignal) {
    EXPECT_EQ(record(two_bursts(), ""),
              std::string(INTRO) + "Code acquired.  Length = 480 bits\nTEXT file to save as: \n");

    // The receiver never lights: the capture gives up.
    const std::string path = dir.file("never.txt");
    EXPECT_EQ(record_levels({}, path + "\n"), std::string(INTRO) + NO_SIGNAL_MESSAGE);
    EXPECT_FALSE(file_exists(path));

    // A port that cannot be had, named as the backend names what it drives.
    platform.claim_succeeds = false;
    for (const UnavailableDevice& device : UNAVAILABLE_DEVICES) {
        platform.name_device(device.name);
        EXPECT_EQ(record(two_bursts(), path + "\n"), std::string(INTRO) + device.message);
        EXPECT_FALSE(file_exists(path));
    }
}

TEST(FormatRecordingDateTest, WritesTwentyFourCharactersWithALeadingZeroDay) {
    std::tm when{};
    when.tm_wday = 4;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 3;
    when.tm_sec = 7;
    when.tm_year = 98;
    EXPECT_EQ(format_recording_date(when), "Thu Mar 05 09:03:07 1998");
    when.tm_wday = 0;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 23;
    when.tm_min = 59;
    when.tm_sec = 60;  // a leap second
    when.tm_year = 2005 - 1900;
    EXPECT_EQ(format_recording_date(when), "Sun Dec 31 23:59:60 2005");
}

}  // namespace
