#include "irtool/protocols/protocol_database.h"

#include <atomic>

#include "irtool/irp/prepared.h"

// protocols.irp as the build prepares it (CMakeLists.txt of this folder).
extern const irp::PreparedFile quivox_protocol_file;

std::string protocol_file_text() {
    return std::string(quivox_protocol_file.text, quivox_protocol_file.size);
}

namespace {
std::atomic<bool> loaded_once{false};
}  // namespace

bool protocol_database_loaded() { return loaded_once; }

const irp::Database& protocol_database() {
    static const irp::Database database = [] {
        loaded_once = true;
        irp::Database db;
        db.load(quivox_protocol_file);
        return db;
    }();
    return database;
}

bool load_protocols(irp::Database& db, const std::string& text, const std::string& file_name,
                    std::vector<std::string>& left_out, std::string& why) {
    loaded_once = true;
    db.load(quivox_protocol_file);
    left_out.clear();
    if (text.empty()) return true;
    std::vector<irp::LeftOut> refused;
    if (!db.add(text, file_name, refused, why)) return false;
    for (const irp::LeftOut& r : refused) {
        left_out.push_back(file_name + ":" + std::to_string(r.line) + ": protocol " + r.name +
                           " left out: " + r.taken + " is a name of the built-in protocol " +
                           db.entry(r.holder).name);
    }
    return true;
}

bool is_user_protocol(size_t index) { return index >= quivox_protocol_file.count; }
