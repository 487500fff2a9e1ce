#include "irtool/protocols/protocol_database.h"

#include <atomic>
#include <stdexcept>

// protocols.irp, as the build embeds it (embed_file.cmake).
extern const char PROTOCOL_FILE[];
extern const size_t PROTOCOL_FILE_SIZE;

std::string protocol_file_text() { return std::string(PROTOCOL_FILE, PROTOCOL_FILE_SIZE); }

namespace {
// Atomic, since threads (the robustness scoreboard's) may ask at once.
std::atomic<bool> loaded_once{false};
}  // namespace

bool protocol_database_loaded() { return loaded_once; }

const irp::Database& protocol_database() {
    loaded_once = true;
    static irp::Database database;
    static const bool loaded = [] {
        std::string why;
        // The file is ours and its tests load it: a failure here is a
        // mistake in the file, never in the user's input.
        if (!database.load(protocol_file_text(), "protocols.irp", why)) {
            throw std::logic_error(why);
        }
        return true;
    }();
    (void)loaded;
    return database;
}
