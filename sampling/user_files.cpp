#include "sampling/user_files.h"

#include <cstdio>
#include <cstring>

#include "platform/host_files.h"
#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/sample_buffer.h"

long length_in_bits(uint16_t bytes) { return static_cast<long>(static_cast<int32_t>(bytes) * 8); }

bool capture_for_saving(const char* prompt, uint16_t& length, std::string& name) {
    std::printf("\n\nPlace remote 3-6\" in front of the sensor and press the button to record.\n");
    std::printf("Waiting for code...\n");
    // The lines show before a wait of up to seconds with interrupts masked.
    flush_console();
    switch (capture_samples(sample_buffer, length)) {
        case CaptureResult::captured: break;
        case CaptureResult::no_signal: std::fputs(NO_SIGNAL_MESSAGE, stdout); return false;
        case CaptureResult::port_unavailable: report_port_unavailable(stdout); return false;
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

std::FILE* open_option_file(const char* path) {
    return std::strcmp(path, "-") == 0 ? open_standard_input() : open_for_reading(path);
}
