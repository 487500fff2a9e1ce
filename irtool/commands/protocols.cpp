// protocols: every protocol of the protocol file and of the user's, by the
// field's name, with the kernel's names for its frames and its IRP.
#include <cstring>

#include "irtool/commands/files.h"
#include "irtool/commands/paragraphs.h"
#include "irtool/commands/user_protocols.h"
#include "irtool/protocols/protocol_database.h"

namespace {

std::string protocols_paragraph() {
    return filled("protocols",
                  "lists every protocol that info identifies and make sends: its name as the "
                  "field knows it, the other names make takes, the kernel's protocol names for "
                  "its frames, and its definition in IRP notation, the user's own protocols "
                  "last, each with its file and line; --long adds notes");
}

bool check_protocols(const Arguments& a, std::string& error) {
    if (!a.files.empty()) {
        error = "protocols takes no FILE";
        return false;
    }
    return true;
}

// One protocol, read from its entry (nothing is compiled):
//   NEC1  (nec, necx)  kernel nec, necx
//     {38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)[...]
// and one of the user's:
//   MyTV  (user's, /home/me/.config/quivox/protocols.irp:5)
std::string entry_text(const irp::Database& db, size_t index, bool with_note) {
    const irp::ProtocolEntry& e = db.entry(index);
    std::string line = e.name;
    if (!e.aliases.empty()) {
        line += "  (";
        for (size_t i = 0; i < e.aliases.size(); ++i) line += (i == 0 ? "" : ", ") + e.aliases[i];
        line += ")";
    }
    std::vector<std::string> kernel;
    for (const irp::KernelLine& k : e.kernel) {
        bool seen = false;
        for (const std::string& n : kernel) seen = seen || n == k.protocol;
        if (!seen) kernel.push_back(k.protocol);
    }
    if (!kernel.empty()) line += "  kernel " + listed(kernel, ", ");
    if (e.decode_only) line += "  (read only)";
    if (is_user_protocol(index)) {
        line += "  (user's, " + db.file_of(index) + ":" + std::to_string(e.line) + ")";
    }
    std::string text = line + "\n    " + e.irp + "\n";
    if (with_note && !e.note.empty()) text += "    " + e.note + "\n";
    return text;
}

int run_protocols(const Arguments& a, const Console& console) {
    irp::Database db;
    load_known_protocols(console.environment, console.err, db);
    for (size_t i = 0; i < db.size(); ++i) {
        std::fputs(entry_text(db, i, a.long_list).c_str(), console.out);
    }
    if (output_failed(console.out)) {
        std::fprintf(console.err, "quivox-ir: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

extern const Command PROTOCOLS_COMMAND = {
    "protocols", "protocols [--long]", protocols_paragraph, nullptr, check_protocols, run_protocols,
};
