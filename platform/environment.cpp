#include "platform/environment.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* value_of(EnvironmentLookup lookup, const char* name) {
    const char* value = lookup(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// A plain decimal: digits with an optional fraction ("1673.5", "5000", ".5"),
// no sign, exponent or blanks.
bool parse_decimal(const char* text, double& value) {
    const char* p = text;
    size_t digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, ++digits;
    }
    if (digits == 0 || *p != '\0') return false;
    value = std::strtod(text, nullptr);
    return true;
}

// The access time: positive, and at least one femtosecond once rounded; at
// most one second.
bool read_access_ns(EnvironmentLookup lookup, double& access_ns) {
    const char* text = value_of(lookup, "QUIVOX_SIM_ACCESS_NS");
    if (text == nullptr) return true;
    double value = 0;
    if (!parse_decimal(text, value) || !(std::round(value * 1e6) >= 1 && value <= 1e9)) {
        std::fprintf(stderr,
                     "quivox: QUIVOX_SIM_ACCESS_NS=\"%s\" is not a positive decimal number of "
                     "nanoseconds (0.000001 to 1000000000, such as 1673.5)\n",
                     text);
        return false;
    }
    access_ns = value;
    return true;
}

bool read_leadin_us(EnvironmentLookup lookup, double& leadin_us) {
    const char* text = value_of(lookup, "QUIVOX_SIM_LEADIN_US");
    if (text == nullptr) return true;
    double value = 0;
    if (!parse_decimal(text, value) || value > 1e9) {
        std::fprintf(stderr,
                     "quivox: QUIVOX_SIM_LEADIN_US=\"%s\" is not a decimal number of "
                     "microseconds (0 to 1000000000, such as 5000)\n",
                     text);
        return false;
    }
    leadin_us = value;
    return true;
}

// The carrier assumed for a LIRC device: whole hertz, 1 to 1000000.
bool read_lirc_carrier(EnvironmentLookup lookup, uint32_t& carrier_hz) {
    const char* text = value_of(lookup, "QUIVOX_LIRC_CARRIER");
    if (text == nullptr) return true;
    uint32_t value = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9' && value <= 1000000)
        value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p == text || *p != '\0' || value < 1 || value > 1000000) {
        std::fprintf(stderr,
                     "quivox: QUIVOX_LIRC_CARRIER=\"%s\" is not a whole number of hertz (1 to "
                     "1000000, such as 38000)\n",
                     text);
        return false;
    }
    carrier_hz = value;
    return true;
}

void report_file(const char* variable, const char* path, const char* what, int error) {
    std::fprintf(stderr, "quivox: %s: cannot %s \"%s\": %s\n", variable, what, path,
                 std::strerror(error));
}

// The whole of a file, bytes unchanged.
bool read_whole_file(const char* variable, const char* path, std::vector<uint8_t>& content) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        report_file(variable, path, "open", errno);
        return false;
    }
    content.clear();
    uint8_t chunk[65536];
    size_t got = 0;
    errno = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.insert(content.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        report_file(variable, path, "read", error != 0 ? error : EIO);
        return false;
    }
    return true;
}

bool read_remote_signal(const char* path, RemoteFileReader read_remote, RemoteSignal& signal) {
    const char* variable = "QUIVOX_SIM_REMOTE";
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        report_file(variable, path, "open", errno);
        return false;
    }
    errno = 0;
    const char* why = "the program has no reader for text sample files";
    signal = RemoteSignal();
    const bool usable = read_remote != nullptr && read_remote(file, signal, why);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        report_file(variable, path, "read", error != 0 ? error : EIO);
        return false;
    }
    if (!usable) {
        std::fprintf(stderr, "quivox: %s: \"%s\" holds no usable signal: %s\n", variable, path,
                     why != nullptr ? why : "unknown reason");
        return false;
    }
    return true;
}

// Creates the file when missing, never truncates it; the simulated PC opens it
// again for the run.
bool check_appendable(const char* variable, const char* path, const char* mode) {
    std::FILE* file = std::fopen(path, mode);
    if (file == nullptr) {
        report_file(variable, path, "open", errno);
        return false;
    }
    std::fclose(file);
    return true;
}

bool read_simulated_pc_files(EnvironmentLookup lookup, RemoteFileReader read_remote,
                             SimulatedPcConfig& config) {
    // The first source that is set feeds the receiver; a file named by the
    // other is still checked, so that a mistyped name is never ignored.
    const char* bits_path = value_of(lookup, "QUIVOX_SIM_RECEIVER_BITS");
    const char* remote_path = value_of(lookup, "QUIVOX_SIM_REMOTE");
    if (bits_path != nullptr &&
        !read_whole_file("QUIVOX_SIM_RECEIVER_BITS", bits_path, config.receiver_bits)) {
        return false;
    }
    RemoteSignal signal = builtin_remote_signal();
    if (remote_path != nullptr && !read_remote_signal(remote_path, read_remote, signal)) {
        return false;
    }
    config.source = bits_path != nullptr ? ReceiverSource::bits : ReceiverSource::remote;
    config.remote = signal;

    if (const char* path = value_of(lookup, "QUIVOX_SIM_EMITTER")) {
        if (!check_appendable("QUIVOX_SIM_EMITTER", path, "ab")) return false;
        config.emitter_path = path;
    }
    if (const char* path = value_of(lookup, "QUIVOX_SIM_TRACE")) {
        if (!check_appendable("QUIVOX_SIM_TRACE", path, "a")) return false;
        config.trace_path = path;
    }
    return true;
}

}  // namespace

bool read_platform_environment(EnvironmentLookup lookup, RemoteFileReader read_remote,
                               PlatformEnvironment& environment) {
    environment = PlatformEnvironment();
    const char* platform = value_of(lookup, "QUIVOX_PLATFORM");
    if (platform == nullptr || std::strcmp(platform, "sim") == 0) {
        environment.backend = PlatformBackend::simulated_pc;
    } else if (std::strcmp(platform, "ppdev") == 0) {
        environment.backend = PlatformBackend::ppdev;
    } else if (std::strcmp(platform, "lirc") == 0) {
        environment.backend = PlatformBackend::lirc;
    } else {
        std::fprintf(stderr,
                     "quivox: QUIVOX_PLATFORM=\"%s\" is not a platform; accepted: sim (also "
                     "when unset or empty), ppdev and lirc\n",
                     platform);
        return false;
    }

    SimulatedPcConfig& sim = environment.simulated_pc;
    if (!read_access_ns(lookup, sim.access_ns) || !read_leadin_us(lookup, sim.leadin_us)) {
        return false;
    }
    if (const char* path = value_of(lookup, "QUIVOX_PARPORT1")) environment.ppdev.parport1 = path;
    if (const char* path = value_of(lookup, "QUIVOX_PARPORT2")) environment.ppdev.parport2 = path;
    if (const char* path = value_of(lookup, "QUIVOX_LIRC_DEVICE")) environment.lirc.device = path;
    if (!read_lirc_carrier(lookup, environment.lirc.carrier_hz)) return false;

    if (environment.backend != PlatformBackend::ppdev) {
        return read_simulated_pc_files(lookup, read_remote, sim);
    }
    return true;
}
