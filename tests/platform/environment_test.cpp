// The platform's environment: every QUIVOX_ variable read once into one
// configuration, with one line on standard error for a bad value.

#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::map<std::string, std::string> variables;

const char* fake_lookup(const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
}

// A stand-in for the program's text sample reader: a file whose first byte is
// 'R' gives a 40 kHz remote of one 100 us mark, anything else no signal.
bool fake_reader(std::FILE* file, RemoteSignal& signal, const char*& why) {
    if (std::fgetc(file) != 'R') {
        why = "no CARRIER line with a positive frequency";
        return false;
    }
    signal.carrier_hz = 40000;
    signal.durations_us = {100};
    return true;
}

class Environment : public ::testing::Test {
protected:
    void SetUp() override { variables.clear(); }

    // Reads the environment; `err` gets what went to standard error.
    bool read(PlatformEnvironment& environment, std::string& err) {
        ::testing::internal::CaptureStderr();
        const bool ok = read_platform_environment(fake_lookup, fake_reader, environment);
        err = ::testing::internal::GetCapturedStderr();
        return ok;
    }

    PlatformEnvironment read_good() {
        PlatformEnvironment environment;
        std::string err;
        EXPECT_TRUE(read(environment, err));
        EXPECT_EQ(err, "");
        return environment;
    }

    TempDir dir;
};

TEST_F(Environment, NothingSetGivesTheSimulatedPcWithTheBuiltInRemote) {
    const PlatformEnvironment environment = read_good();
    EXPECT_EQ(environment.backend, PlatformBackend::simulated_pc);
    const SimulatedPcConfig& sim = environment.simulated_pc;
    EXPECT_EQ(sim.access_ns, 1673.5);
    EXPECT_EQ(sim.leadin_us, 5000.0);
    EXPECT_EQ(sim.source, ReceiverSource::remote);
    EXPECT_EQ(sim.remote.carrier_hz, 38000u);
    EXPECT_EQ(sim.remote.durations_us, builtin_remote_signal().durations_us);
    EXPECT_EQ(sim.emitter_path, "");
    EXPECT_EQ(sim.trace_path, "");
    EXPECT_EQ(environment.ppdev.parport1, "/dev/parport0");
    EXPECT_EQ(environment.ppdev.parport2, "/dev/parport1");
    EXPECT_EQ(environment.lirc.device, "/dev/lirc0");
    EXPECT_EQ(environment.lirc.carrier_hz, 38000u);
}

TEST_F(Environment, AcceptsEveryWellFormedValue) {
    const struct {
        const char* platform;
        PlatformBackend backend;
        const char* access;
        double access_ns;
        const char* leadin;
        double leadin_us;
    } cases[] = {
        {"sim", PlatformBackend::simulated_pc, "2", 2, "0", 0},
        {"", PlatformBackend::simulated_pc, "1673.5", 1673.5, "2500.25", 2500.25},
        {"ppdev", PlatformBackend::ppdev, ".5", 0.5, "7.", 7},
        {"sim", PlatformBackend::simulated_pc, "0.000001", 0.000001, "1000000000", 1e9},
        {"sim", PlatformBackend::simulated_pc, "", 1673.5, "", 5000},  // empty: the default
    };
    for (const auto& c : cases) {
        variables = {{"QUIVOX_PLATFORM", c.platform},
                     {"QUIVOX_SIM_ACCESS_NS", c.access},
                     {"QUIVOX_SIM_LEADIN_US", c.leadin},
                     {"QUIVOX_PARPORT1", "/dev/a"},
                     {"QUIVOX_PARPORT2", "/dev/b"}};
        const PlatformEnvironment environment = read_good();
        EXPECT_EQ(environment.backend, c.backend) << c.platform;
        EXPECT_EQ(environment.simulated_pc.access_ns, c.access_ns) << c.access;
        EXPECT_EQ(environment.simulated_pc.leadin_us, c.leadin_us) << c.leadin;
        EXPECT_EQ(environment.ppdev.parport1, "/dev/a");
        EXPECT_EQ(environment.ppdev.parport2, "/dev/b");
    }
}

TEST_F(Environment, BadValueGivesOneLineNamingIt) {
    const std::string missing = dir.file("missing");
    write_file(dir.file("empty.txt"), "");
    write_file(dir.file("remote.txt"), "R");
    const struct {
        const char* variable;
        std::string value;
        std::string message;
    } cases[] = {
        {"QUIVOX_PLATFORM", "real",
         "quivox: QUIVOX_PLATFORM=\"real\" is not a platform; accepted: sim (also when unset or "
         "empty), ppdev and lirc\n"},
        {"QUIVOX_PLATFORM", "SIM", ""},
        {"QUIVOX_SIM_ACCESS_NS", "0",
         "quivox: QUIVOX_SIM_ACCESS_NS=\"0\" is not a positive decimal number of nanoseconds "
         "(0.000001 to 1000000000, such as 1673.5)\n"},
        {"QUIVOX_SIM_ACCESS_NS", "-1", ""},
        {"QUIVOX_SIM_ACCESS_NS", "abc", ""},
        {"QUIVOX_SIM_ACCESS_NS", "1e3", ""},
        {"QUIVOX_SIM_ACCESS_NS", "1673.5ns", ""},
        {"QUIVOX_SIM_ACCESS_NS", " 5", ""},
        {"QUIVOX_SIM_ACCESS_NS", ".", ""},
        {"QUIVOX_SIM_ACCESS_NS", "0.0000001", ""},  // rounds to no femtosecond
        {"QUIVOX_SIM_ACCESS_NS", "2000000000", ""},
        {"QUIVOX_LIRC_CARRIER", "0",
         "quivox: QUIVOX_LIRC_CARRIER=\"0\" is not a whole number of hertz (1 to 1000000, such "
         "as 38000)\n"},
        {"QUIVOX_LIRC_CARRIER", "38 kHz", ""},
        {"QUIVOX_LIRC_CARRIER", "38000.5", ""},
        {"QUIVOX_LIRC_CARRIER", "1000001", ""},
        {"QUIVOX_LIRC_CARRIER", "99999999999999999999", ""},
        {"QUIVOX_SIM_LEADIN_US", "-5",
         "quivox: QUIVOX_SIM_LEADIN_US=\"-5\" is not a decimal number of microseconds (0 to "
         "1000000000, such as 5000)\n"},
        {"QUIVOX_SIM_LEADIN_US", "5 ms", ""},
        {"QUIVOX_SIM_LEADIN_US", "1000000001", ""},
        {"QUIVOX_SIM_RECEIVER_BITS", missing,
         "quivox: QUIVOX_SIM_RECEIVER_BITS: cannot open \"" + missing +
             "\": No such file or directory\n"},
        {"QUIVOX_SIM_RECEIVER_BITS", dir.path(),
         "quivox: QUIVOX_SIM_RECEIVER_BITS: cannot read \"" + dir.path() + "\": Is a directory\n"},
        {"QUIVOX_SIM_REMOTE", missing,
         "quivox: QUIVOX_SIM_REMOTE: cannot open \"" + missing + "\": No such file or directory\n"},
        {"QUIVOX_SIM_REMOTE", dir.file("empty.txt"),
         "quivox: QUIVOX_SIM_REMOTE: \"" + dir.file("empty.txt") +
             "\" holds no usable signal: no CARRIER line with a positive frequency\n"},
        {"QUIVOX_SIM_EMITTER", missing + "/out.bin",
         "quivox: QUIVOX_SIM_EMITTER: cannot open \"" + missing +
             "/out.bin\": No such file or directory\n"},
        {"QUIVOX_SIM_EMITTER", dir.path(),
         "quivox: QUIVOX_SIM_EMITTER: cannot open \"" + dir.path() + "\": Is a directory\n"},
        {"QUIVOX_SIM_TRACE", missing + "/trace.txt",
         "quivox: QUIVOX_SIM_TRACE: cannot open \"" + missing +
             "/trace.txt\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        variables = {{c.variable, c.value}};
        PlatformEnvironment environment;
        std::string err;
        EXPECT_FALSE(read(environment, err)) << c.variable << "=" << c.value;
        if (!c.message.empty()) {
            EXPECT_EQ(err, c.message);
        } else {
            EXPECT_EQ(err.rfind(std::string("quivox: ") + c.variable + "=\"" + c.value + "\"", 0),
                      0u)
                << err;
        }
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

TEST_F(Environment, ReceiverBitsComeFirstAndTheRemoteFileIsStillChecked) {
    const std::string bits = dir.file("bits.bin");
    write_file(bits, std::string("\x01\xA5\x00", 3));
    const std::string remote = dir.file("remote.txt");
    write_file(remote, "R");

    variables = {{"QUIVOX_SIM_REMOTE", remote}};
    PlatformEnvironment environment = read_good();
    EXPECT_EQ(environment.simulated_pc.source, ReceiverSource::remote);
    EXPECT_EQ(environment.simulated_pc.remote.carrier_hz, 40000u);
    EXPECT_EQ(environment.simulated_pc.remote.durations_us, std::vector<uint32_t>{100});

    variables = {{"QUIVOX_SIM_RECEIVER_BITS", bits}, {"QUIVOX_SIM_REMOTE", remote}};
    environment = read_good();
    EXPECT_EQ(environment.simulated_pc.source, ReceiverSource::bits);
    EXPECT_EQ(environment.simulated_pc.receiver_bits, (std::vector<uint8_t>{0x01, 0xA5, 0x00}));

    // A remote file that the receiver bits shadow is still never ignored.
    variables = {{"QUIVOX_SIM_RECEIVER_BITS", bits}, {"QUIVOX_SIM_REMOTE", dir.file("none")}};
    std::string err;
    EXPECT_FALSE(read(environment, err));
    EXPECT_NE(err.find("QUIVOX_SIM_REMOTE"), std::string::npos) << err;
}

TEST_F(Environment, EmitterAndTraceFilesAreCreatedButNeverTruncated) {
    const std::string emitter = dir.file("emitter.bin");
    const std::string trace = dir.file("trace.txt");
    write_file(trace, "kept\n");
    variables = {{"QUIVOX_SIM_EMITTER", emitter}, {"QUIVOX_SIM_TRACE", trace}};
    const PlatformEnvironment environment = read_good();
    EXPECT_EQ(environment.simulated_pc.emitter_path, emitter);
    EXPECT_EQ(environment.simulated_pc.trace_path, trace);
    EXPECT_TRUE(file_exists(emitter));
    EXPECT_EQ(read_file(trace), "kept\n");
}

// The lirc backend runs on the simulated PC's clock, with its trace and
// emitter files.
TEST_F(Environment, LircNamesItsDeviceAndCarrierAndKeepsTheSimulatedPcFiles) {
    const std::string emitter = dir.file("emitter.bin");
    variables = {{"QUIVOX_PLATFORM", "lirc"},      {"QUIVOX_LIRC_DEVICE", "/dev/lirc3"},
                 {"QUIVOX_LIRC_CARRIER", "36000"}, {"QUIVOX_SIM_ACCESS_NS", "1000"},
                 {"QUIVOX_SIM_LEADIN_US", "20"},   {"QUIVOX_SIM_EMITTER", emitter}};
    const PlatformEnvironment environment = read_good();
    EXPECT_EQ(environment.backend, PlatformBackend::lirc);
    EXPECT_EQ(environment.lirc.device, "/dev/lirc3");
    EXPECT_EQ(environment.lirc.carrier_hz, 36000u);
    EXPECT_EQ(environment.simulated_pc.access_ns, 1000);
    EXPECT_EQ(environment.simulated_pc.leadin_us, 20);
    EXPECT_EQ(environment.simulated_pc.emitter_path, emitter);
    EXPECT_TRUE(file_exists(emitter));

    variables = {{"QUIVOX_PLATFORM", "lirc"}, {"QUIVOX_SIM_TRACE", dir.file("none/trace.txt")}};
    PlatformEnvironment again;
    std::string err;
    EXPECT_FALSE(read(again, err));
    EXPECT_NE(err.find("QUIVOX_SIM_TRACE"), std::string::npos) << err;
}

// Real ports have no use for the simulated PC's files, so none is opened or
// created; a malformed number is still reported.
TEST_F(Environment, PpdevLeavesTheSimulatedPcFilesAlone) {
    variables = {{"QUIVOX_PLATFORM", "ppdev"},
                 {"QUIVOX_SIM_EMITTER", dir.file("emitter.bin")},
                 {"QUIVOX_SIM_RECEIVER_BITS", dir.file("missing")}};
    const PlatformEnvironment environment = read_good();
    EXPECT_EQ(environment.backend, PlatformBackend::ppdev);
    EXPECT_FALSE(file_exists(dir.file("emitter.bin")));

    variables["QUIVOX_SIM_ACCESS_NS"] = "fast";
    PlatformEnvironment again;
    std::string err;
    EXPECT_FALSE(read(again, err));
}

}  // namespace
