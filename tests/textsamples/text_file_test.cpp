/*
 * Checks how text files are cut into chunks on reading and how line ends are put back on writing.
 * The reading tests wrap a string in a stream and pull chunks until a size of 0, so CR LF, the
 * 0x1A end mark and the length limit are seen through the same calls. The writing tests compare
 * the exact bytes collected, or send them to a device that refuses them.
 */
#include "textsamples/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/textsamples/text_streams.h"

namespace {

std::vector<std::string> chunks_of(const std::string& content) {
    StringFile file(content);
    TextReader reader(file.get());
    std::vector<std::string> chunks;
    char chunk[TEXT_CHUNK_CHARS + 1];
    size_t size = 0;
    // A size of 0 is the only end signal, so an empty line has to arrive as a chunk holding just
    // its LF.
    while ((size = reader.next_chunk(chunk)) != 0) {
        EXPECT_EQ(chunk[size], '\0');
        chunks.emplace_back(chunk, size);
    }
    return chunks;
}

struct ChunkCase {
    const char* what;
    std::string content;
    std::vector<std::string> chunks;
};

TEST(TextReaderTest, SplitsIntoLinesByTheTextFileRules) {
    const std::string long_line(300, 'x');
    // The limit is 254 characters with the LF counted and the dropped CR not: 253 and CR LF fit
    // one chunk, 254 push the LF into the next. Literals are split after \x1A because a following
    // a, b or c would be read as another hex digit.
    const std::vector<ChunkCase> cases = {
        {"CR LF and LF alike", "a\r\nbc\n", {"a\n", "bc\n"}},
        {"a CR not before LF stays", "a\rb\r\r\n", {"a\rb\r\n"}},
        {"a last line without LF counts", "a\nlast", {"a\n", "last"}},
        {"a CR at the very end stays", "a\r", {"a\r"}},
        {"0x1A ends the input",
         "a\nb\x1A"
         "c\n",
         {"a\n", "b"}},
        {"0x1A after a CR",
         "a\r\x1A"
         "b\n",
         {"a\r"}},
        {"0x1A first: empty",
         "\x1A"
         "a\n",
         {}},
        {"empty file", "", {}},
        {"empty lines are chunks", "\n\r\n", {"\n", "\n"}},
        {"a long line goes on as chunks of its own",
         long_line + "\r\n",
         {long_line.substr(0, 254), long_line.substr(254) + "\n"}},
        {"253 characters and the LF fill one chunk",
         std::string(253, 'y') + "\r\nz",
         {std::string(253, 'y') + "\n", "z"}},
        {"254 characters leave the LF to the next chunk",
         std::string(254, 'y') + "\r\n",
         {std::string(254, 'y'), "\n"}},
    };
    for (const ChunkCase& c : cases) {
        EXPECT_EQ(chunks_of(c.content), c.chunks) << c.what;
    }
}

TEST(TextReaderTest, StaysEndedAfterTheEndOfFileMark) {
    StringFile file(
        "a\x1A"
        "b\n");
    TextReader reader(file.get());
    char chunk[TEXT_CHUNK_CHARS + 1];
    EXPECT_EQ(reader.next_chunk(chunk), 1u);
    // "b\n" still lies behind the mark in the stream, so the reader must remember that it has
    // ended.
    EXPECT_EQ(reader.next_chunk(chunk), 0u);
    EXPECT_EQ(reader.next_chunk(chunk), 0u);
}

TEST(TextWriterTest, EndsEveryLineWithCrLf) {
    CollectingFile file;
    TextWriter writer(file.get());
    writer.print("CARRIER %ld\n", 38000L);
    // Line feeds count wherever they come from, the format or an argument.
    writer.print("%d:%ld uSec\n%s", 1, -5L, "x\n\n");
    const std::string long_line(300, 'z');
    writer.print("%s\n%s", long_line.c_str(), "no line end");
    EXPECT_EQ(file.text(),
              "CARRIER 38000\r\n1:-5 uSec\r\nx\r\n\r\n" + long_line + "\r\nno line end");
    EXPECT_TRUE(writer.ok());
}

TEST(TextWriterTest, RemembersAFailedWrite) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer the write fails inside print, not as late as fclose, after ok() was read.
    std::setvbuf(full, nullptr, _IONBF, 0);
    TextWriter writer(full);
    writer.print("a\n");
    EXPECT_FALSE(writer.ok());
    std::fclose(full);
}

}  // namespace
