/*
 * Gives fuzz runs a temporary directory, input-backed streams and a check that aborts. The
 * directory's path is the one piece of shared state: entering, clearing and writing all go through
 * work_dir(), so whichever comes first creates it. A failed check aborts, which skips exit
 * handlers, so the directory then stays on disk.
 */
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sampling/sample_buffer.h"

void fuzz_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

namespace {

std::string the_work_dir;

void remove_work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(the_work_dir, ignored);
}

}  // namespace

const std::string& work_dir() {
    if (the_work_dir.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quivox-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern holds the real path only after this
        // call.
        fuzz_check(mkdtemp(pattern.data()) != nullptr, "a working directory can be made");
        the_work_dir = pattern;
        std::atexit(remove_work_dir);
    }
    return the_work_dir;
}

// Holding a descriptor rather than a path lets fchdir return without resolving a name again.
InWorkDir::InWorkDir() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    fuzz_check(previous_ >= 0, "the current directory can be kept");
    fuzz_check(chdir(work_dir().c_str()) == 0, "the working directory can be entered");
}

InWorkDir::~InWorkDir() {
    fuzz_check(fchdir(previous_) == 0, "the previous directory can be entered again");
    close(previous_);
}

void clear_work_dir() {
    for (const auto& entry : std::filesystem::directory_iterator(work_dir())) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

void write_work_file(const std::string& name, const void* data, size_t size) {
    std::FILE* file = std::fopen((work_dir() + "/" + name).c_str(), "wb");
    fuzz_check(file != nullptr, "a work file can be written");
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void silence_stdout() {
    fuzz_check(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout can go to /dev/null");
}

int32_t take_speed(const uint8_t*& data, size_t& size) {
    if (size < 4) return DEFAULT_SPEED_FILE;
    // Each byte is widened to unsigned before shifting, as a shift by 24 could overflow a signed
    // int. Bytes 10 27 00 00 (hex) give 10000; four FF bytes give -1.
    const uint32_t bits = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                          static_cast<uint32_t>(data[2]) << 16 |
                          static_cast<uint32_t>(data[3]) << 24;
    data += 4;
    size -= 4;
    // Two's complement: the bits are the signed figure.
    return static_cast<int32_t>(bits);
}

MemoryFile::MemoryFile(const uint8_t* data, size_t size)
    : bytes_(reinterpret_cast<const char*>(data), size) {
    // fmemopen wants at least one byte; an empty input is an empty file.
    file_ = size == 0 ? std::fopen("/dev/null", "rb") : fmemopen(bytes_.data(), size, "rb");
    fuzz_check(file_ != nullptr, "a memory stream can be opened");
}

// fmemopen reads straight from bytes_, so the stream is closed here, before the members are
// destroyed.
MemoryFile::~MemoryFile() { std::fclose(file_); }
