// quivox_irp_prepare FILE SYMBOL OUT: compiles every protocol of the
// protocol file FILE, as loading it would, and writes OUT, a C++ source that
// defines `const irp::PreparedFile SYMBOL` (see irtool/irp/prepared.h). A
// file that does not load stops the build with the line at fault.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "irtool/irp/database.h"
#include "irtool/irp/prepared.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quivox_irp_prepare FILE SYMBOL OUT\n");
        return 2;
    }
    const std::string path = argv[1], symbol = argv[2], out = argv[3];
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "quivox_irp_prepare: cannot read %s\n", path.c_str());
        return 1;
    }
    // Messages name the file as a user of quivox-ir knows it.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    irp::Database db;
    std::string why;
    if (!db.load(text.str(), name, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const std::string source = irp::prepared_source(db, text.str(), name, symbol);
    const std::string temporary = out + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << source;
        if (!file.flush()) {
            std::fprintf(stderr, "quivox_irp_prepare: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "quivox_irp_prepare: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
