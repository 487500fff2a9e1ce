#include "textsamples/play_text.h"

#include <cstdio>
#include <string>

#include "platform/host_files.h"
#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/sample_buffer.h"
#include "sampling/user_files.h"
#include "textsamples/pulse_table.h"
#include "textsamples/synthesis.h"

namespace {

// Reads the whole file into `table` and closes it.
void load_table(std::FILE* file, PulseTable& table) {
    read_pulse_table(file, table);
    std::fclose(file);
}

// The synthesis needs a positive frequency in hertz: a file whose carrier
// lines gave no number, or gave 0 or less, is not played.
bool has_usable_carrier(const PulseTable& table) { return table.has_carrier && table.carrier > 0; }

// Fills sample_buffer from the table; returns the number of bytes to send.
uint16_t synthesize(const PulseTable& table) {
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(table.durations.data(), table.carrier, cpu_speed, sample_buffer, length);
    return length;
}

}  // namespace

void play_text() {
    std::printf("TEXT file to play: ");
    std::string name;
    if (!read_word(name)) {
        // End of input: no file to play; end the console line.
        std::printf("\n");
        return;
    }
    std::FILE* file = open_for_reading(name.c_str());
    if (file == nullptr) {
        std::printf("ERROR!  Unable to open file for reading!\n\n");
        return;
    }
    std::printf("Reading waveform file...\n");
    PulseTable table;
    load_table(file, table);
    if (!has_usable_carrier(table)) {
        std::printf("ERROR!  No carrier frequency in file!\n\n");
        return;
    }
    std::printf("Frequency: %ld Hertz\n", static_cast<long>(table.carrier));
    if (table.dropped > 0) {
        std::printf("Ignored %lu durations past the first %lu.\n",
                    static_cast<unsigned long>(table.dropped),
                    static_cast<unsigned long>(MAX_PULSE_DURATIONS));
    }
    std::printf("Synthesizing waveform...\n");
    const uint16_t length = synthesize(table);
    std::printf("Final length: %ld bits\n", length_in_bits(length));
    std::printf("Playing waveform...\n");
    // The lines above show before the transmission masks interrupts.
    flush_console();
    if (!transmit_samples(sample_buffer, length)) {
        report_port_unavailable(stdout);
        return;
    }
    std::printf("Completed.\n\n");
}

bool play_text_file(const char* path) {
    // Whatever earlier options printed comes before an error line.
    std::fflush(stdout);
    std::FILE* file = open_option_file(path);
    if (file == nullptr) {
        std::fprintf(stderr, "ERROR!  Unable to open \"%s\" for reading!\n\n", path);
        return false;
    }
    PulseTable table;
    load_table(file, table);
    if (!has_usable_carrier(table)) {
        std::fprintf(stderr, "ERROR!  No carrier frequency in \"%s\"!\n\n", path);
        return false;
    }
    if (!transmit_samples(sample_buffer, synthesize(table))) {
        report_port_unavailable(stderr);
        return false;
    }
    return true;
}
