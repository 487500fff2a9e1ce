#include "sampling/binary_files.h"

#include <cstdio>
#include <string>

#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/sample_buffer.h"
#include "sampling/user_files.h"

const char* const WRITE_FAILED_MESSAGE = "ERROR!  Unable to write file!\n\n";

namespace {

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
    uint16_t length = 0;
    std::string name;
    if (!capture_for_saving("BINARY file to save as: ", length, name)) return;
    std::FILE* file = open_user_file(name.c_str(), true);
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
    std::FILE* file = open_user_file(name.c_str(), false);
    uint16_t count = 0;
    if (file == nullptr || !load_samples(file, count)) {
        std::printf("ERROR!  Unable to open file for reading!\n\n");
        return;
    }
    std::printf("Code loaded.  Length = %ld bits\n", length_in_bits(count));
    std::printf("Playing code...\n");
    flush_console();
    if (!transmit_samples(sample_buffer, count)) {
        std::fputs(PORT_UNAVAILABLE_MESSAGE, stdout);
        return;
    }
    std::printf("Completed.\n\n");
}

void play_binary_file(const char* path) {
    std::FILE* file = open_user_file(path, false);
    uint16_t count = 0;
    if (file == nullptr || !load_samples(file, count)) {
        std::fprintf(stderr, "ERROR!  Unable to open \"%s\" for reading!\n\n", path);
        return;
    }
    if (!transmit_samples(sample_buffer, count)) std::fputs(PORT_UNAVAILABLE_MESSAGE, stderr);
}
