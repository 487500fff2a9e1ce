// QUIVOX: records the infrared signal of a remote control through a PC
// parallel port and plays it back.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "control/program.h"
#include "platform/host_files.h"
#include "platform/simulated_pc.h"
#include "platform/startup.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "textsamples/pulse_table.h"

namespace {

// The simulated receiver's bits reach as far as any capture reads them: the
// wait for dark, the wait for light and the window.
static_assert(2 * static_cast<uint64_t>(CAPTURE_WAIT_READS) + 8 * SAMPLE_BUFFER_SIZE <=
                  8 * static_cast<uint64_t>(RECEIVER_BITS_MAX_BYTES),
              "a capture reads past the simulated receiver's bits");

const char* lookup_environment(const char* name) { return std::getenv(name); }

// The simulated remote plays a text sample file exactly as the program's own
// reader understands it.
bool read_remote_file(std::FILE* file, RemoteSignal& signal, const char*& why) {
    PulseTable table;
    read_pulse_table(file, table);
    if (!table.has_carrier || table.carrier <= 0) {
        why = "no CARRIER line with a positive frequency";
        return false;
    }
    signal.carrier_hz = static_cast<uint32_t>(table.carrier);
    // Playback ends at the first 0 entry; the remote does the same.
    signal.durations_us = played_durations(table);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened, so that none becomes a standard stream.
    if (!open_missing_standard_streams()) return 1;
    // A file grown past the size limit (ulimit -f) fails its write, which the
    // flow reports, instead of ending the program half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Memory is bounded by design (a remote's file, one table of durations);
    // should it still run out (ulimit -v), that is said in one line and the
    // program ends with status 1, its files completed, rather than aborting.
    try {
        if (!platform_start(lookup_environment, read_remote_file)) return 1;
        const int status = run_quivox(argc, argv);
        platform_stop();
        return status;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("quivox: not enough memory\n", stderr);
        return 1;
    }
}
