#include "sampling/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/sample_buffer.h"

std::FILE* open_user_file(const char* path, bool for_writing) {
    const int flags = for_writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    const bool usable =
        ::fstat(fd, &info) == 0 &&
        (for_writing ? S_ISREG(info.st_mode) || S_ISCHR(info.st_mode) : S_ISREG(info.st_mode));
    if (!usable) {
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

long length_in_bits(uint16_t bytes) { return static_cast<long>(static_cast<int32_t>(bytes) * 8); }

bool capture_for_saving(const char* prompt, uint16_t& length, std::string& name) {
    std::printf("\n\nPlace remote 3-6\" in front of the sensor and press the button to record.\n");
    std::printf("Waiting for code...\n");
    // The lines show before a wait of up to seconds with interrupts masked.
    flush_console();
    switch (capture_samples(sample_buffer, length)) {
        case CaptureResult::captured: break;
        case CaptureResult::no_signal: std::fputs(NO_SIGNAL_MESSAGE, stdout); return false;
        case CaptureResult::port_unavailable:
            std::fputs(PORT_UNAVAILABLE_MESSAGE, stdout);
            return false;
    }
    std::printf("Code acquired.  Length = %ld bits\n", length_in_bits(length));
    std::fputs(prompt, stdout);
    if (!read_word(name)) {
        // End of input: nothing to name the file with; end the console line.
        std::printf("\n");
        return false;
    }
    return true;
}
