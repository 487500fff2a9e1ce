#include "irtool/commands/user_protocols.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "irtool/irp/database.h"
#include "irtool/protocols/protocol_database.h"
#include "platform/host_files.h"

namespace {

// The file's first lines, when analyze creates it.
const char* const HEADER =
    "# The protocols this user's quivox-ir knows beside its own, in the format of\n"
    "# its protocol file: an entry per protocol, `protocol NAME` and its `irp`.\n"
    "# quivox-ir analyze --save NAME adds the protocols it learned.\n";

// Creates the folders of `path` that are missing, each readable by its
// owner only (as the base directory rules of freedesktop.org ask of the
// configuration folder).
bool make_folders(const std::string& path, std::string& why) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0) continue;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_protocol_name(const std::string& name) {
    bool word = !name.empty() && name[0] != '-';
    for (char c : name) word = word && c > ' ' && c < 0x7F && c != '#' && c != ':' && c != '=';
    return word;
}

bool read_user_protocols(const ToolEnvironment& env, std::string& text, std::string& why) {
    text.clear();
    if (env.protocol_file.empty()) return true;
    struct stat info {};
    if (::stat(env.protocol_file.c_str(), &info) != 0 && errno == ENOENT) return true;
    std::vector<uint8_t> content;
    ReadFailure failure;
    if (!read_file_start(env.protocol_file.c_str(), MAX_USER_PROTOCOL_FILE_BYTES + 1, content,
                         failure)) {
        why = env.protocol_file + ": " + failure.why;
        return false;
    }
    if (content.size() > MAX_USER_PROTOCOL_FILE_BYTES) {
        why = env.protocol_file + ": more than " + std::to_string(MAX_USER_PROTOCOL_FILE_BYTES) +
              " bytes";
        return false;
    }
    text.assign(content.begin(), content.end());
    return true;
}

bool save_user_protocol(const ToolEnvironment& env, const std::string& name,
                        const std::string& entry, std::string& why) {
    const std::string& path = env.protocol_file;
    if (path.empty()) {
        why =
            "no place for the user's protocol file: set QUIVOX_PROTOCOLS, XDG_CONFIG_HOME or HOME";
        return false;
    }
    std::string text;
    if (!read_user_protocols(env, text, why)) return false;
    // The file as it is must load beside the built-in protocols; the name
    // must be none of theirs, nor of the file's, in any letter case.
    irp::Database check;
    std::vector<std::string> left_out;
    if (!load_protocols(check, text, path, left_out, why)) {
        why += " (the file is left as it is)";
        return false;
    }
    if (const irp::Protocol* taken = check.find(name)) {
        why = is_user_protocol(taken->index)
                  ? path + ":" + std::to_string(taken->entry.line) + ": already holds a protocol " +
                        taken->entry.name
                  : name + " is a name of the built-in protocol " + taken->entry.name;
        why += "; choose another name";
        return false;
    }
    if (text.empty()) {
        text = HEADER;
    } else if (text.back() != '\n') {
        text += '\n';
    }
    text += "\n" + entry;
    // The file must load as a whole, the new entry with the others.
    if (!load_protocols(check, text, path, left_out, why)) {
        why = "the protocol engine refuses the learned protocol: " + why;
        return false;
    }
    if (env.protocol_file_usual && !make_folders(path, why)) return false;
    FileSave save;
    errno = 0;
    if (!save.open(path.c_str())) {
        why = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot be written");
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), save.file());
    if (!save.finish()) {
        why = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot be written");
        return false;
    }
    return true;
}

void load_known_protocols(const ToolEnvironment& env, std::FILE* err, irp::Database& db) {
    std::string text, why;
    std::vector<std::string> left_out;
    // The built-in protocols are loaded whatever becomes of the user's.
    const bool read = read_user_protocols(env, text, why);
    if (!load_protocols(db, read ? text : "", env.protocol_file, left_out, why) || !read) {
        std::fprintf(err, "quivox-ir: %s (the file's protocols are left out)\n", why.c_str());
    }
    for (const std::string& line : left_out) std::fprintf(err, "quivox-ir: %s\n", line.c_str());
}
