// The settings file "QUIVOX.INI": two lines, "SPEED = n" and "LPT = n".
//
// Reading keeps the old program's rules so that every file it wrote, and
// every file a user edited for it, reads the same: each line is examined on
// its own in chunks of at most 254 characters, the key must stand at the
// very start in capitals or in lower case, and the number is found by the
// rule of the format "%*s%*c%*c%ld".

#include "settings/settings_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host_files.h"
#include "sampling/decimal.h"
#include "sampling/sample_buffer.h"
#include "textsamples/text_file.h"

namespace {

// The number of a settings line, read as "%*s%*c%*c%ld" reads it: skip white
// space and one word (up to the first white space), then exactly two
// characters whatever they are (normally the blank and the "="), then white
// space, then an optional sign and the digits. Only the chunk itself is
// examined; a line end counts as one of the two characters like any other.
// Returns false when there is no number.
bool setting_number(const char* chunk, int64_t& value) {
    size_t at = 0;
    while (chunk[at] != '\0' && std::isspace(static_cast<unsigned char>(chunk[at]))) ++at;
    if (chunk[at] == '\0') return false;
    while (chunk[at] != '\0' && !std::isspace(static_cast<unsigned char>(chunk[at]))) ++at;
    for (int skipped = 0; skipped < 2; ++skipped) {
        if (chunk[at] == '\0') return false;
        ++at;
    }
    const DecimalNumber number = parse_decimal(chunk, at, true);
    if (!number.found) return false;
    value = number.saturated;
    return true;
}

bool starts_with(const char* chunk, const char* key) {
    return std::strncmp(chunk, key, std::strlen(key)) == 0;
}

}  // namespace

void load_settings(const char* file_name, int32_t& speed, int16_t& port) {
    // The defaults stand whenever the file is missing or has no usable line.
    speed = DEFAULT_SPEED_FILE;
    port = 1;

    // At most the first SETTINGS_FILE_MAX_BYTES, so that a FIFO written to
    // for ever, or a huge sparse file, cannot hold up the start. A line cut
    // by that bound is left out with the rest, never read as a shorter one.
    // A read that fails ends the file there.
    std::vector<uint8_t> content;
    ReadFailure failure;
    read_file_start(file_name, SETTINGS_FILE_MAX_BYTES + 1, content, failure);
    if (content.size() > SETTINGS_FILE_MAX_BYTES) {
        content.resize(SETTINGS_FILE_MAX_BYTES);
        const auto line_end = std::find(content.rbegin(), content.rend(), '\n');
        content.erase(line_end.base(), content.end());
    }
    if (content.empty()) return;
    std::FILE* file = fmemopen(content.data(), content.size(), "rb");
    if (file == nullptr) return;
    TextReader reader(file);
    char chunk[TEXT_CHUNK_CHARS + 1];
    while (reader.next_chunk(chunk) > 0) {
        int64_t value = 0;
        if (starts_with(chunk, "SPEED =") || starts_with(chunk, "speed =")) {
            // Beyond 32 bits the figure is held at the int32 range.
            if (setting_number(chunk, value)) speed = saturate_to_int32(value);
            if (speed == 0) speed = DEFAULT_SPEED_FILE;
        } else if (starts_with(chunk, "LPT =") || starts_with(chunk, "lpt =")) {
            // Held at the int16 range, so a huge number is out of 1..2 and
            // becomes 1 rather than wrapping onto a valid port.
            if (setting_number(chunk, value)) port = saturate_to_int16(value);
            if (port > 2 || port < 1) port = 1;
        }
    }
    std::fclose(file);
}

void save_settings() {
    // Failures to open, write or close are not reported: the settings in
    // memory stay as they are either way, and the old file stays whole
    // unless the new one was written whole.
    FileSave save;
    if (!save.open(SETTINGS_FILE_NAME)) return;
    TextWriter writer(save.file());
    writer.print("SPEED = %ld\n", static_cast<long>(cpu_speed));
    writer.print("LPT = %d\n", static_cast<int>(lpt_port));
    if (writer.ok()) save.finish();
}
