#include "sampling/binary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/sample_buffer.h"

const char* const WRITE_FAILED_MESSAGE = "ERROR!  Unable to write file!\n\n";

namespace {

// Opens `path` as fopen does with "rb" or "wb", without ever waiting: a FIFO
// or socket, which would hold the open or the reads until some other program
// came, is refused like a file that cannot be opened. Devices are let
// through (a playback reads at most 29999 bytes, /dev/full reports its
// failure on writing).
std::FILE* open_sample_file(const char* path, bool for_writing) {
    const int flags = for_writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int status = ::fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    if (status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != -1) {
        file = ::fdopen(fd, for_writing ? "wb" : "rb");
    }
    if (file == nullptr) ::close(fd);
    return file;
}

// Lengths are shown in bits: bytes of 8 samples times 8, a 32-bit value.
long bits_of(uint16_t bytes) { return static_cast<long>(static_cast<int32_t>(bytes) * 8); }

// Loads at most MAX_PLAY_BYTES bytes of `file` into sample_buffer and closes
// it; never reads further, whatever the file's size. False on a read error
// (a directory opens on Linux but cannot be read).
bool load_samples(std::FILE* file, uint16_t& count) {
    const size_t got = std::fread(sample_buffer, 1, MAX_PLAY_BYTES, file);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    count = static_cast<uint16_t>(got);  // at most 29999
    return ok;
}

// Writes the first `length` bytes of sample_buffer; true only if every byte
// reached the file and it closed cleanly.
bool store_samples(std::FILE* file, uint16_t length) {
    const size_t written = std::fwrite(sample_buffer, 1, length, file);
    const bool closed = std::fclose(file) == 0;
    return written == length && closed;
}

}  // namespace

void record_binary() {
    std::printf("\n\nPlace remote 3-6\" in front of the sensor and press the button to record.\n");
    std::printf("Waiting for code...\n");
    // The prompt shows before a wait of up to seconds with interrupts masked.
    flush_console();
    uint16_t length = 0;
    switch (capture_samples(sample_buffer, length)) {
        case CaptureResult::captured: break;
        case CaptureResult::no_signal: std::fputs(NO_SIGNAL_MESSAGE, stdout); return;
        case CaptureResult::port_unavailable: std::fputs(PORT_UNAVAILABLE_MESSAGE, stdout); return;
    }
    std::printf("Code acquired.  Length = %ld bits\n", bits_of(length));
    std::printf("BINARY file to save as: ");
    std::string name;
    if (!read_word(name)) {
        // End of input: nothing to name the file with; end the console line.
        std::printf("\n");
        return;
    }
    std::FILE* file = open_sample_file(name.c_str(), true);
    if (file == nullptr) {
        std::printf("ERROR!  Unable to open file for writing!\n\n");
    } else if (!store_samples(file, length)) {
        std::fputs(WRITE_FAILED_MESSAGE, stdout);
    }
    std::printf("\n\n");
}

void play_binary() {
    std::printf("BINARY file to play: ");
    std::string name;
    if (!read_word(name)) {
        std::printf("\n");
        return;
    }
    std::FILE* file = open_sample_file(name.c_str(), false);
    uint16_t count = 0;
    if (file == nullptr || !load_samples(file, count)) {
        std::printf("ERROR!  Unable to open file for reading!\n\n");
        return;
    }
    std::printf("Code loaded.  Length = %ld bits\n", bits_of(count));
    std::printf("Playing code...\n");
    flush_console();
    if (!transmit_samples(sample_buffer, count)) {
        std::fputs(PORT_UNAVAILABLE_MESSAGE, stdout);
        return;
    }
    std::printf("Completed.\n\n");
}

void play_binary_file(const char* path) {
    std::FILE* file = open_sample_file(path, false);
    uint16_t count = 0;
    if (file == nullptr || !load_samples(file, count)) {
        std::fprintf(stderr, "ERROR!  Unable to open \"%s\" for reading!\n\n", path);
        return;
    }
    if (!transmit_samples(sample_buffer, count)) std::fputs(PORT_UNAVAILABLE_MESSAGE, stderr);
}
