#include "irtool/protocols/protocol_database.h"

#include "irtool/irp/prepared.h"

// protocols.irp, as the build prepares it (CMakeLists.txt): compiled
// there, so that a mistake in the file stops the build.
extern const irp::PreparedFile quivox_protocol_file;

std::string protocol_file_text() {
    return std::string(quivox_protocol_file.text, quivox_protocol_file.size);
}

namespace {
bool loaded_once = false;
}  // namespace

bool protocol_database_loaded() { return loaded_once; }

const irp::Database& protocol_database() {
    loaded_once = true;
    static const irp::Database database = [] {
        irp::Database db;
        db.load(quivox_protocol_file);
        return db;
    }();
    return database;
}
