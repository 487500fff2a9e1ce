#include "sampling/binary_files.h"

#include <cstdio>
#include <string>

#include "platform/host_files.h"
#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/sample_buffer.h"
#include "sampling/user_files.h"

const char* const WRITE_FAILED_MESSAGE = "ERROR!  Unable to write file!\n\n";

namespace {

// Loads at most MAX_PLAY_BYTES bytes of `file` into sample_buffer, closes it
// and returns how many it read; never reads further, whatever the file's
// size. A read that fails ends the file there, as its end would: what came
// before is played at its own length, as a shorter file is.
uint16_t load_samples(std::FILE* file) {
    const size_t got = std::fread(sample_buffer, 1, MAX_PLAY_BYTES, file);
    std::fclose(file);
    return static_cast<uint16_t>(got);  // at most 29999
}

// Writes the first `length` bytes of sample_buffer; true only if every byte
// reached the file and it took its name.
bool store_samples(FileSave& save, uint16_t length) {
    // A short write leaves the save unfinished: the new file goes.
    const bool whole = std::fwrite(sample_buffer, 1, length, save.file()) == length;
    return whole && save.finish();
}

}  // namespace

void record_binary() {
    uint16_t length = 0;
    std::string name;
    if (!capture_for_saving("BINARY file to save as: ", length, name)) return;
    FileSave save;
    if (!save.open(name.c_str())) {
        std::printf("ERROR!  Unable to open file for writing!\n\n");
    } else if (!store_samples(save, length)) {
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
    std::FILE* file = open_for_reading(name.c_str());
    if (file == nullptr) {
        std::printf("ERROR!  Unable to open file for reading!\n\n");
        return;
    }
    const uint16_t count = load_samples(file);
    std::printf("Code loaded.  Length = %ld bits\n", length_in_bits(count));
    std::printf("Playing code...\n");
    flush_console();
    if (!transmit_samples(sample_buffer, count)) {
        report_port_unavailable(stdout);
        return;
    }
    std::printf("Completed.\n\n");
}

bool play_binary_file(const char* path) {
    std::FILE* file = open_option_file(path);
    if (file == nullptr) {
        std::fprintf(stderr, "ERROR!  Unable to open \"%s\" for reading!\n\n", path);
        return false;
    }
    const uint16_t count = load_samples(file);
    if (!transmit_samples(sample_buffer, count)) {
        report_port_unavailable(stderr);
        return false;
    }
    return true;
}
