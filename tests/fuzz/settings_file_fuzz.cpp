// The settings file as any program or person may have left it: whatever the
// bytes, loading gives a usable speed and port, and what is saved from them
// loads back the same.

#include <cstddef>
#include <cstdint>

#include "sampling/sample_buffer.h"
#include "settings/settings_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // save_settings writes "QUIVOX.INI" in the current directory.
    const InWorkDir in_work_dir;
    write_work_file("found.ini", data, size);
    // Values that loading must replace, whatever the file holds.
    int32_t speed = 0;
    int16_t port = 0;
    load_settings("found.ini", speed, port);
    fuzz_check(speed != 0, "a loaded speed is never 0");
    fuzz_check(port == 1 || port == 2, "a loaded port is 1 or 2");

    cpu_speed = speed;
    lpt_port = port;
    save_settings();
    int32_t reloaded_speed = 0;
    int16_t reloaded_port = 0;
    load_settings(SETTINGS_FILE_NAME, reloaded_speed, reloaded_port);
    fuzz_check(reloaded_speed == speed, "a saved speed loads back unchanged");
    fuzz_check(reloaded_port == port, "a saved port loads back unchanged");
    return 0;
}
