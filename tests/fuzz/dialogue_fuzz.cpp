// The whole program in menu mode on the simulated PC, typed at by anyone:
// menu choices, names, answers and speeds of any kind, with the end of input
// anywhere.
//
// Input: the bytes up to the first NUL are standard input. The bytes after
// it, if there is a NUL, are what the receiver sees at every capture, after
// seven dark samples and one light one that end the capture's wait; without
// a NUL it sees the built-in remote. Either way every capture finds a signal
// at once.
//
// Confinement: every run starts in an emptied private directory holding a
// settings file, a text sample file "t" and a binary sample file "b", and
// the emitter file "emitted" of the simulated PC is kept there too. Each
// "/" of standard input is typed as "_" instead, so that no name the
// dialogue reads can leave that directory; "." and ".." are directories,
// which no flow can open for writing.
//
// Bound: after RUN_ACCESS_BUDGET port accesses standard input is made to
// end, so that a run of many captures or playbacks finishes with the flow in
// progress and the prompt after it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/program.h"
#include "platform/backend_table.h"
#include "platform/platform.h"
#include "platform/simulated_pc.h"
#include "sampling/sample_buffer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// About eight captures: each is 240,000 status reads.
constexpr uint64_t RUN_ACCESS_BUDGET = 2000000;

const char SETTINGS[] = "SPEED = 25584\r\nLPT = 2\r\n";
const char TEXT_SAMPLE[] =
    "# QUIVOX by Velmarck\r\n"
    "# https://quivox.example.org/\r\n"
    "# Sample recorded on: Thu Mar 05 14:07:09 1998\r\n"
    "CARRIER 38033\r\n"
    "1:8983 uSec\r\n"
    "0:4517 uSec\r\n"
    "1:561 uSec\r\n"
    "0:561 uSec\r\n"
    "1:559 uSec\r\n"
    "0:1691 uSec\r\n"
    "1:557 uSec\r\n"
    // A held button's repeat, after a gap past 16 bits of microseconds.
    "0:96190 uSec\r\n"
    "1:9000 uSec\r\n"
    "0:2250 uSec\r\n"
    "1:560 uSec\r\n";
// The first bytes of a capture of a burst: carrier, then dark.
const uint8_t BINARY_SAMPLE[] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFE, 0x01, 0xFE, 0x01,
                                 0xFE, 0x03, 0xFC, 0x03, 0xFC, 0x07, 0x00, 0x00, 0x00, 0x00};

PlatformOps simulated;
uint64_t accesses = 0;
int masked = 0;

void count_access() {
    // End standard input once the budget is spent; the flow in progress
    // finishes and the next prompt meets the end.
    if (++accesses == RUN_ACCESS_BUDGET) std::fseek(stdin, 0, SEEK_END);
}

uint8_t budget_read(uint16_t port) {
    count_access();
    return simulated.read(port);
}
void budget_write(uint16_t port, uint8_t value) {
    count_access();
    simulated.write(port, value);
}
void budget_mask() {
    ++masked;
    simulated.mask();
}
void budget_unmask() {
    --masked;
    simulated.unmask();
}
bool budget_claim(uint16_t data_port, PortUse use) {
    fuzz_check(data_port == 0x378 || data_port == 0x278, "only the two data registers are claimed");
    return simulated.claim(data_port, use);
}

void lay_out_directory() {
    clear_work_dir();
    write_work_file("QUIVOX.INI", SETTINGS, sizeof SETTINGS - 1);
    write_work_file("t", TEXT_SAMPLE, sizeof TEXT_SAMPLE - 1);
    write_work_file("b", BINARY_SAMPLE, sizeof BINARY_SAMPLE);
}

// Every file left is a plain file of bounded size: a flow wrote no device,
// link or directory, and nothing without end.
void check_directory() {
    for (const auto& entry : std::filesystem::directory_iterator(work_dir())) {
        fuzz_check(entry.is_regular_file() && !entry.is_symlink(),
                   "the dialogue leaves only plain files");
        fuzz_check(entry.file_size() < 16 * 1024 * 1024, "no file the dialogue writes is huge");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t typed_size = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    std::string typed(reinterpret_cast<const char*>(data), typed_size);
    for (char& c : typed) {
        if (c == '/') c = '_';
    }

    SimulatedPcConfig config;
    // What playbacks send is appended here, as a user's emitter file would be.
    config.emitter_path = work_dir() + "/emitted";
    if (nul != nullptr) {
        config.source = ReceiverSource::bits;
        const size_t bits_size = size - typed_size - 1;
        config.receiver_bits.resize(1 + bits_size);
        config.receiver_bits[0] = 0x01;  // 7 dark samples, then the first light
        if (bits_size > 0) std::memcpy(config.receiver_bits.data() + 1, nul + 1, bits_size);
    } else {
        config.remote = builtin_remote_signal();
    }

    const InWorkDir in_work_dir;
    lay_out_directory();
    fuzz_check(start_simulated_pc(config), "the simulated PC starts");
    simulated = platform_ops();
    install_platform_ops({budget_read, budget_write, budget_mask, budget_unmask, budget_claim});
    accesses = 0;
    masked = 0;

    // A fresh run: the settings and the buffer as at the start of the program.
    cpu_speed = 0;
    lpt_port = 0;
    std::memset(sample_buffer, 0, sizeof sample_buffer);

    MemoryFile input(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    std::FILE* const terminal = stdin;
    stdin = input.get();
    char name[] = "quivox";
    char* argv[] = {name, nullptr};
    const int status = run_quivox(1, argv);
    stdin = terminal;

    fuzz_check(masked == 0, "interrupts are unmasked when the program ends");
    install_platform_ops(simulated);
    stop_simulated_pc();
    fuzz_check(status == 0, "the menu always ends with status 0");
    check_directory();
    return 0;
}
