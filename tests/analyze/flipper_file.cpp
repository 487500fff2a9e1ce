#include "tests/analyze/flipper_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace flipper {

std::vector<analyze::Capture> read_raw_signals(const std::string& path) {
    std::ifstream in(path);
    std::vector<analyze::Capture> captures;
    std::string line, name;
    uint32_t carrier = 0;
    while (std::getline(in, line)) {
        if (line.rfind("name: ", 0) == 0) name = line.substr(6);
        if (line.rfind("frequency: ", 0) == 0)
            carrier = uint32_t(std::strtoul(line.c_str() + 11, nullptr, 10));
        if (line.rfind("data: ", 0) == 0) {
            analyze::Capture c;
            c.name = name;
            c.carrier_hz = carrier;
            std::istringstream words(line.substr(6));
            for (long d; words >> d;) c.durations_us.push_back(uint32_t(std::labs(d)));
            captures.push_back(c);
        }
    }
    return captures;
}

}  // namespace flipper
