#include "platform/environment.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/host_files.h"
#include "platform/numbers.h"

namespace {

const char* value_of(EnvironmentLookup lookup, const char* name) {
    const char* value = lookup(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The access time: positive, and at least one femtosecond once rounded; at
// most one second.
bool read_access_ns(EnvironmentLookup lookup, double& access_ns) {
    const char* text = value_of(lookup, "QUIVOX_SIM_ACCESS_NS");
    if (text == nullptr) return true;
    double value = 0;
    if (!parse_plain_decimal(text, value) || !(std::round(value * 1e6) >= 1 && value <= 1e9)) {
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
    if (!parse_plain_decimal(text, value) || value > 1e9) {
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
    if (!parse_whole(text, value) || value < 1 || value > 1000000) {
        std::fprintf(stderr,
                     "quivox: QUIVOX_LIRC_CARRIER=\"%s\" is not a whole number of hertz (1 to "
                     "1000000, such as 38000)\n",
                     text);
        return false;
    }
    carrier_hz = value;
    return true;
}

void report_file(const char* variable, const char* path, const char* what, const char* why) {
    std::fprintf(stderr, "quivox: %s: cannot %s \"%s\": %s\n", variable, what, path, why);
}

// A remote's text sample file is read whole, since its last CARRIER line
// counts, but only up to a size far beyond any signal's, so that an endless
// pipe ends the start-up rather than filling the memory.
constexpr size_t REMOTE_FILE_MAX_BYTES = 16 * 1024 * 1024;

bool read_remote_signal(const char* path, RemoteFileReader read_remote, RemoteSignal& signal);

// The remote's file, held in memory whole: one line, as for any other
// failure to read it, when the memory runs out (ulimit -v).
bool read_remote_signal_within_memory(const char* path, RemoteFileReader read_remote,
                                      RemoteSignal& signal) {
    try {
        return read_remote_signal(path, read_remote, signal);
    } catch (const std::bad_alloc&) {
        signal = RemoteSignal();
        report_file("QUIVOX_SIM_REMOTE", path, "read", "not enough memory");
        return false;
    }
}

bool read_remote_signal(const char* path, RemoteFileReader read_remote, RemoteSignal& signal) {
    const char* variable = "QUIVOX_SIM_REMOTE";
    std::vector<uint8_t> content;
    ReadFailure failure;
    if (!read_file_start(path, REMOTE_FILE_MAX_BYTES + 1, content, failure)) {
        report_file(variable, path, failure.step, failure.why);
        return false;
    }
    if (content.size() > REMOTE_FILE_MAX_BYTES) {
        std::fprintf(
            stderr, "quivox: %s: \"%s\" is longer than %zu bytes, far more than any signal needs\n",
            variable, path, REMOTE_FILE_MAX_BYTES);
        return false;
    }
    // The program's reader takes a stream: the bytes read, from memory.
    static uint8_t nothing = 0;
    std::FILE* file = fmemopen(content.empty() ? &nothing : content.data(), content.size(), "rb");
    if (file == nullptr) {
        report_file(variable, path, "read", std::strerror(errno));
        return false;
    }
    const char* why = "the program has no reader for text sample files";
    signal = RemoteSignal();
    const bool usable = read_remote != nullptr && read_remote(file, signal, why);
    std::fclose(file);
    if (!usable) {
        std::fprintf(stderr, "quivox: %s: \"%s\" holds no usable signal: %s\n", variable, path,
                     why != nullptr ? why : "unknown reason");
        return false;
    }
    return true;
}

// Creates the file when missing, never truncates it; the simulated PC opens it
// again for the run.
bool check_appendable(const char* variable, const char* path) {
    std::FILE* file = open_for_appending(path);
    if (file == nullptr) {
        report_file(variable, path, "open", std::strerror(errno));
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
    // No capture reads more of the receiver's bits than their bound.
    ReadFailure failure;
    if (bits_path != nullptr &&
        !read_file_start(bits_path, RECEIVER_BITS_MAX_BYTES, config.receiver_bits, failure)) {
        report_file("QUIVOX_SIM_RECEIVER_BITS", bits_path, failure.step, failure.why);
        return false;
    }
    RemoteSignal signal = builtin_remote_signal();
    if (remote_path != nullptr &&
        !read_remote_signal_within_memory(remote_path, read_remote, signal)) {
        return false;
    }
    config.source = bits_path != nullptr ? ReceiverSource::bits : ReceiverSource::remote;
    config.remote = signal;

    if (const char* path = value_of(lookup, "QUIVOX_SIM_EMITTER")) {
        if (!check_appendable("QUIVOX_SIM_EMITTER", path)) return false;
        config.emitter_path = path;
    }
    if (const char* path = value_of(lookup, "QUIVOX_SIM_TRACE")) {
        if (!check_appendable("QUIVOX_SIM_TRACE", path)) return false;
        config.trace_path = path;
    }
    return true;
}

}  // namespace

bool read_platform_environment(EnvironmentLookup lookup, RemoteFileReader read_remote,
                               PlatformEnvironment& environment, const char* proc_root) {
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
    number_parallel_ports(proc_root, value_of(lookup, "QUIVOX_PARPORT1") != nullptr,
                          value_of(lookup, "QUIVOX_PARPORT2") != nullptr, environment.ppdev);
    return true;
}
