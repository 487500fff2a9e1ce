#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/numbers.h"
#include "platform/platform.h"
#include "platform/ppdev.h"

namespace {

constexpr unsigned long LPT1_BASE_ADDRESS = LPT1_BASE;  // 888
constexpr unsigned long LPT2_BASE_ADDRESS = LPT2_BASE;  // 632

// The first number of a base-addr file ("888\t0\n": the base, then the
// upper base, which ECP ports have); false when there is none.
bool read_base_address(const std::string& path, unsigned long& base) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    char text[64] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    size_t used = 0;
    return parse_leading_whole(std::string_view(text, got), base, used);
}

// "parport" followed by digits only: the kernel's name of port N, which
// ppdev serves as /dev/parportN.
bool is_port_name(const char* name) {
    if (std::strncmp(name, "parport", 7) != 0 || name[7] == '\0') return false;
    for (const char* p = name + 7; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return std::strlen(name) < 16;
}

}  // namespace

void number_parallel_ports(const char* proc_root, bool lpt1_named, bool lpt2_named,
                           PpdevConfig& config) {
    std::string found[2];  // the devices at 0x378 and 0x278
    const std::string directory = std::string(proc_root) + "/sys/dev/parport";
    if (DIR* ports = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(ports)) {
            if (!is_port_name(entry->d_name)) continue;
            unsigned long base = 0;
            if (!read_base_address(directory + "/" + entry->d_name + "/base-addr", base)) continue;
            const int slot = base == LPT1_BASE_ADDRESS ? 0 : base == LPT2_BASE_ADDRESS ? 1 : -1;
            const std::string device = std::string("/dev/") + entry->d_name;
            // Of two at one address (which no kernel lists), the lower number.
            if (slot >= 0 && (found[slot].empty() || device.size() < found[slot].size() ||
                              (device.size() == found[slot].size() && device < found[slot]))) {
                found[slot] = device;
            }
        }
        closedir(ports);
    }
    std::string lpt1 = lpt1_named ? config.parport1 : found[0];
    std::string lpt2 = lpt2_named ? config.parport2 : found[1];
    // Without an address: the usual pair, the other one where its partner
    // already serves the other port.
    if (lpt1.empty()) lpt1 = lpt2 == "/dev/parport0" ? "/dev/parport1" : "/dev/parport0";
    if (lpt2.empty()) lpt2 = lpt1 == "/dev/parport1" ? "/dev/parport0" : "/dev/parport1";
    config.parport1 = lpt1;
    config.parport2 = lpt2;
}
