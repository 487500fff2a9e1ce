// QUIVOX: records the infrared signal of a remote control through a PC
// parallel port and plays it back.

#include <cstdio>
#include <cstdlib>

#include "control/program.h"
#include "platform/platform.h"
#include "textsamples/pulse_table.h"

namespace {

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
    for (uint32_t i = 0; i < table.count && table.durations[i] != 0; ++i) {
        signal.durations_us.push_back(table.durations[i]);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform_start(lookup_environment, read_remote_file)) return 1;
    const int status = run_quivox(argc, argv);
    platform_stop();
    return status;
}
