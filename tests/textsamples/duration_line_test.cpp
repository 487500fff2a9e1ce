/*
 * Checks the text of a duration line, first as formatted into a caller's buffer and then as
 * written through a TextWriter, to a file that accepts it and to a device that refuses it.
 */
#include "textsamples/duration_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "tests/textsamples/text_streams.h"

namespace {

TEST(DurationLineTest, FormatsTheLevelTheMicrosecondsAndCrLf) {
    const struct {
        int level;
        int64_t usec;
        const char* line;
    } cases[] = {
        {1, 560, "1:560 uSec\r\n"},
        {0, 560, "0:560 uSec\r\n"},
        {1, 0, "1:0 uSec\r\n"},
        {0, -5, "0:-5 uSec\r\n"},
        {1, std::numeric_limits<uint32_t>::max(), "1:4294967295 uSec\r\n"},
        {0, std::numeric_limits<int32_t>::min(), "0:-2147483648 uSec\r\n"},
        // The widest there is still fits.
        {1, std::numeric_limits<int64_t>::min(), "1:-9223372036854775808 uSec\r\n"},
    };
    for (const auto& c : cases) {
        char line[DURATION_LINE_CHARS];
        // The string is built from the returned length, so the check does not depend on a
        // terminating zero in the buffer.
        EXPECT_EQ(std::string(line, format_duration_line(c.level, c.usec, line)), c.line);
    }
}

TEST(DurationLineTest, WritesThroughATextWriter) {
    CollectingFile file;
    TextWriter writer(file.get());
    write_duration_line(writer, 1, 9000);
    write_duration_line(writer, 0, 4500);
    EXPECT_EQ(file.text(), "1:9000 uSec\r\n0:4500 uSec\r\n");
    EXPECT_TRUE(writer.ok());

    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Unbuffered, the write reaches /dev/full and fails at once; buffered, the error could stay
    // hidden until fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    TextWriter failing(full);
    write_duration_line(failing, 1, 560);
    EXPECT_FALSE(failing.ok());
    std::fclose(full);
}

}  // namespace
