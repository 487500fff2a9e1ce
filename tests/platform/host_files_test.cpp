// The rules for the files users and the environment name, where the
// end-to-end tests cannot reach: links that lead nowhere or in a circle, a
// save given up half-way, the bound of a read, and FIFOs at either end.

#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool save(const std::string& path, const std::string& content) {
    FileSave file;
    if (!file.open(path.c_str())) return false;
    std::fwrite(content.data(), 1, content.size(), file.file());
    return file.finish();
}

TEST(FileSave, ALinkThatLeadsNowhereCreatesItsTarget) {
    TempDir dir;
    ASSERT_EQ(symlink("made.bin", dir.file("link.bin").c_str()), 0);
    ASSERT_TRUE(save(dir.file("link.bin"), "new"));
    EXPECT_EQ(read_file(dir.file("made.bin")), "new");
    struct stat info;
    ASSERT_EQ(lstat(dir.file("link.bin").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(FileSave, ALinkInACircleIsRefusedAndNothingIsCreated) {
    TempDir dir;
    ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.file("b").c_str()), 0);
    EXPECT_FALSE(save(dir.file("a"), "new"));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "b"}));
}

// Given up before finish(): the old file as it was, and no new file left.
TEST(FileSave, ASaveNeverFinishedLeavesTheOldFile) {
    TempDir dir;
    write_file(dir.file("kept.bin"), "old");
    {
        FileSave file;
        ASSERT_TRUE(file.open(dir.file("kept.bin").c_str()));
        std::fputs("half of a new fi", file.file());
        EXPECT_EQ(names_in(dir.path()).size(), 2u);  // the new file beside it
    }
    EXPECT_EQ(read_file(dir.file("kept.bin")), "old");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"kept.bin"}));
}

// The longest name a directory takes still gets a new file beside it.
TEST(FileSave, TheLongestNameIsSaved) {
    TempDir dir;
    const std::string name(255, 'n');
    write_file(dir.file(name), "old");
    ASSERT_TRUE(save(dir.file(name), "new"));
    EXPECT_EQ(read_file(dir.file(name)), "new");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{name}));
}

TEST(FileSave, AFifoWithoutReaderAndADirectoryAreNotWritten) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    EXPECT_FALSE(save(dir.file("fifo"), "x"));
    EXPECT_FALSE(save(dir.path(), "x"));
    EXPECT_FALSE(save(dir.file("missing/x.bin"), "x"));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"fifo"}));
}

TEST(HostFiles, AReadStopsAtItsBound) {
    TempDir dir;
    write_file(dir.file("long"), std::string(100000, 'x'));
    std::vector<uint8_t> content;
    ReadFailure failure;
    ASSERT_TRUE(read_file_start(dir.file("long").c_str(), 70000, content, failure));
    EXPECT_EQ(content.size(), 70000u);
    ASSERT_TRUE(read_file_start(dir.file("long").c_str(), 200000, content, failure));
    EXPECT_EQ(content.size(), 100000u);
}

TEST(HostFiles, RefusalsSayWhatWasRefused) {
    TempDir dir;
    const struct {
        std::string path;
        const char* step;
        std::string why;
    } cases[] = {
        {dir.file("missing"), "open", std::strerror(ENOENT)},
        {dir.path(), "read", std::strerror(EISDIR)},
        {"/dev/zero", "read", "is a device, not a file or a pipe"},
        {"/dev/null", "read", "is a device, not a file or a pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ReadFailure failure;
        EXPECT_EQ(open_for_reading(c.path.c_str(), &failure), nullptr);
        EXPECT_STREQ(failure.step, c.step);
        EXPECT_EQ(failure.why, c.why);
    }
}

TEST(HostFiles, AppendingToAFifoThatNothingReadsFailsAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    errno = 0;
    EXPECT_EQ(open_for_appending(dir.file("fifo").c_str()), nullptr);
    EXPECT_EQ(errno, ENXIO);
}

}  // namespace
