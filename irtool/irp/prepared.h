// A protocol file prepared when quivox-ir is built: its text, where each
// protocol's entry lies in it and the names it goes by, and the prefilter's
// view of each protocol, which loading would otherwise compile every
// protocol to work out. Database::load takes it as it stands and reads and
// compiles a protocol's entry only when the prefilter first picks it or it
// is found by name.
//
// The build makes the source of one with quivox_irp_prepare (see
// prepare/prepare_main.cpp and the CMake function quivox_irp_prepare):
//
//   extern const irp::PreparedFile quivox_protocols;  // what the source defines
//   irp::Database db;
//   db.load(quivox_protocols);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "irtool/irp/prefilter.h"
#include "irtool/irp/run_bounds.h"

namespace irp {

class Database;

struct PreparedProtocol {
    const char* name;
    const char* const* aliases;
    size_t alias_count;
    size_t at;    // the offset of its `protocol` line in the text
    size_t line;  // that line's number
};

struct PreparedFile {
    const char* file_name;  // as messages name it
    const char* text;
    size_t size;
    const PreparedProtocol* protocols;
    size_t count;
    // By protocol: its window, and 1 where the prefilter has it (the
    // protocol is decodable).
    const Prefilter::Window* windows;
    const uint8_t* filtered;
    // By protocol: the extremes of its runs (run_bounds.h).
    const RunBounds* bounds;
};

// The C++ source that defines `symbol`, a PreparedFile of `text` as `db`
// (loaded from `text` by Database::load) holds it.
std::string prepared_source(const Database& db, const std::string& text,
                            const std::string& file_name, const std::string& symbol);

}  // namespace irp
