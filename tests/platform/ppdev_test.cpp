#include "platform/ppdev.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/backend_table.h"
#include "platform/platform.h"
#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/support/temp_dir.h"

namespace {

// A kernel that has two parallel ports and logs every call the backend makes
// into it, one line each; a run of identical lines is kept once with "*n".
struct FakeKernel {
    // Faults to inject. An open or a claim fails with the errno given.
    int open_error = 0;
    int exclusive_claim_error = 0;  // PPCLAIM on a descriptor that asked PPEXCL
    int claim_error = 0;            // PPCLAIM without PPEXCL
    bool claim_blocks = false;      // PPCLAIM without PPEXCL waits until a signal
    int datadir_error = 0;
    int status_error = 0;
    int scheduler_error = 0;
    int lock_error = 0;

    // Receiver levels for successive status reads (true = light); dark after.
    std::vector<bool> receiver;
    size_t status_reads = 0;

    // The thread as the fake scheduler sees it.
    int policy = SCHED_OTHER;
    int priority = 0;
    bool memory_locked = false;
    int cpu = 2;
    cpu_set_t cpus{};

    // Mirror every line to standard error at once (for the child of a death
    // test, which dies before it could report anything else).
    bool echo = false;
    // Status reads are not logged one by one: the next other call is preceded
    // by a line "N status reads", counting them all since the last such line.
    bool count_status_reads = false;
    size_t uncounted_status_reads = 0;
    // A signal raised at this status read (counted from 1; 0: never).
    size_t raise_at_status_read = 0;
    int raise_signal = 0;

    std::vector<std::pair<std::string, size_t>> lines;
    std::set<int> open_fds;
    std::set<int> exclusive_fds;
    int next_fd = 3;

    FakeKernel() {
        CPU_ZERO(&cpus);
        for (int i = 0; i < 4; ++i) CPU_SET(i, &cpus);
    }

    __attribute__((format(printf, 2, 3))) void note(const char* format, ...) {
        char text[96];
        va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (echo) {
            ssize_t ignored = ::write(2, text, static_cast<size_t>(length));
            ignored = ::write(2, "\n", 1);
            (void)ignored;
        }
        if (!lines.empty() && lines.back().first == text) {
            ++lines.back().second;
        } else {
            lines.emplace_back(text, 1);
        }
    }

    std::string log() const {
        std::string text;
        for (const auto& line : lines) {
            text += line.first;
            if (line.second > 1) text += " *" + std::to_string(line.second);
            text += '\n';
        }
        return text;
    }
};

FakeKernel* kernel = nullptr;

int fail_with(int error) {
    errno = error;
    return -1;
}

int fake_open(const char* path, int) {
    if (kernel->open_error != 0) {
        kernel->note("open %s failed", path);
        return fail_with(kernel->open_error);
    }
    const int fd = kernel->next_fd++;
    kernel->open_fds.insert(fd);
    kernel->note("open %s = %d", path, fd);
    return fd;
}

int fake_close(int fd) {
    kernel->note("close %d", fd);
    kernel->open_fds.erase(fd);
    kernel->exclusive_fds.erase(fd);
    return 0;
}

int fake_ioctl(int fd, unsigned long request, void* arg) {
    unsigned char* byte = static_cast<unsigned char*>(arg);
    if (request != PPRSTATUS && kernel->uncounted_status_reads != 0) {
        kernel->note("%zu status reads", kernel->uncounted_status_reads);
        kernel->uncounted_status_reads = 0;
    }
    switch (request) {
        case PPEXCL:
            kernel->note("%d PPEXCL", fd);
            kernel->exclusive_fds.insert(fd);
            return 0;
        case PPCLAIM: {
            kernel->note("%d PPCLAIM", fd);
            const bool exclusive = kernel->exclusive_fds.count(fd) != 0;
            if (!exclusive && kernel->claim_blocks) {
                // As the kernel waits while another program holds the port.
                if (::sleep(10) > 0) return fail_with(EINTR);
            }
            const int error = exclusive ? kernel->exclusive_claim_error : kernel->claim_error;
            return error != 0 ? fail_with(error) : 0;
        }
        case PPRELEASE: kernel->note("%d PPRELEASE", fd); return 0;
        case PPDATADIR:
            kernel->note("%d PPDATADIR %d", fd, *static_cast<int*>(arg));
            return kernel->datadir_error != 0 ? fail_with(kernel->datadir_error) : 0;
        case PPWDATA: kernel->note("%d PPWDATA 0x%02x", fd, *byte); return 0;
        case PPWCONTROL: kernel->note("%d PPWCONTROL 0x%02x", fd, *byte); return 0;
        case PPRDATA:
            *byte = 0x5A;
            kernel->note("%d PPRDATA 0x5a", fd);
            return 0;
        case PPRCONTROL:
            *byte = 0xC4;
            kernel->note("%d PPRCONTROL 0xc4", fd);
            return 0;
        case PPRSTATUS: {
            if (kernel->status_error != 0) {
                kernel->note("%d PPRSTATUS failed", fd);
                return fail_with(kernel->status_error);
            }
            const size_t index = kernel->status_reads++;
            const bool light = index < kernel->receiver.size() && kernel->receiver[index];
            // Select (bit 4) is 0 while the receiver sees light; the other
            // lines carry something too, as on a real port.
            *byte = light ? 0x6F : 0x7F;
            if (kernel->count_status_reads) {
                ++kernel->uncounted_status_reads;
            } else {
                kernel->note("%d PPRSTATUS 0x%02x", fd, *byte);
            }
            if (kernel->status_reads == kernel->raise_at_status_read) {
                kernel->note("signal %d raised", kernel->raise_signal);
                raise(kernel->raise_signal);
            }
            return 0;
        }
        default: kernel->note("%d ioctl 0x%lx", fd, request); return fail_with(ENOTTY);
    }
}

int fake_get_scheduler(int* policy, int* priority) {
    *policy = kernel->policy;
    *priority = kernel->priority;
    return 0;
}

const char* policy_name(int policy) {
    switch (policy) {
        case SCHED_OTHER: return "OTHER";
        case SCHED_FIFO: return "FIFO";
        case SCHED_RR: return "RR";
        default: return "?";
    }
}

int fake_set_scheduler(int policy, int priority) {
    if (kernel->scheduler_error != 0 && policy == SCHED_FIFO) {
        kernel->note("sched %s %d refused", policy_name(policy), priority);
        return fail_with(kernel->scheduler_error);
    }
    kernel->note("sched %s %d", policy_name(policy), priority);
    kernel->policy = policy;
    kernel->priority = priority;
    return 0;
}

int fake_lock_memory() {
    if (kernel->lock_error != 0) {
        kernel->note("mlockall refused");
        return fail_with(kernel->lock_error);
    }
    kernel->note("mlockall");
    kernel->memory_locked = true;
    return 0;
}

int fake_unlock_memory() {
    kernel->note("munlockall");
    kernel->memory_locked = false;
    return 0;
}

int fake_get_affinity(cpu_set_t* cpus) {
    *cpus = kernel->cpus;
    return 0;
}

int fake_set_affinity(const cpu_set_t* cpus) {
    kernel->cpus = *cpus;
    std::string which;
    for (int i = 0; i < 8; ++i) {
        if (CPU_ISSET(i, cpus)) which += (which.empty() ? "" : ",") + std::to_string(i);
    }
    kernel->note("affinity %s", which.c_str());
    return 0;
}

int fake_current_cpu() { return kernel->cpu; }

const PpdevSystem fake_system = {
    fake_open,        fake_close,         fake_ioctl,        fake_get_scheduler, fake_set_scheduler,
    fake_lock_memory, fake_unlock_memory, fake_get_affinity, fake_set_affinity,  fake_current_cpu,
};

const char* const LPT1_DEVICE = "/dev/fake-lpt1";
const char* const LPT2_DEVICE = "/dev/fake-lpt2";

// What a first claim of a port does when nothing goes wrong.
std::string claim_log(const char* device, int fd) {
    const std::string n = std::to_string(fd);
    return "open " + std::string(device) + " = " + n + "\n" + n + " PPEXCL\n" + n + " PPCLAIM\n" +
           n + " PPDATADIR 0\n" + n + " PPWDATA 0x00\n";
}

const char* const MASK_LOG = "affinity 2\nsched FIFO 80\nmlockall\n";
const char* const UNMASK_LOG = "munlockall\nsched OTHER 0\naffinity 0,1,2,3\n";

// The ppdev backend over a fresh fake kernel; puts back the previous backend
// and the port selection afterwards.
class PpdevTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ops_ = platform_ops();
        saved_lpt_port_ = lpt_port;
        kernel = &fake_;
        PpdevConfig config;
        config.parport1 = LPT1_DEVICE;
        config.parport2 = LPT2_DEVICE;
        ASSERT_TRUE(start_ppdev_with(config, fake_system));
    }
    void TearDown() override {
        stop_ppdev();
        kernel = nullptr;
        install_platform_ops(saved_ops_);
        lpt_port = saved_lpt_port_;
    }

    // The log since the last call.
    std::string take_log() {
        std::string text = fake_.log();
        fake_.lines.clear();
        return text;
    }

    FakeKernel fake_;
    PlatformOps saved_ops_{};
    int16_t saved_lpt_port_ = 1;
};

TEST_F(PpdevTest, PortsAreClaimedOnFirstUseOnlyAndNothingReachesAnUnclaimedPort) {
    // Before a claim nothing is opened: writes go nowhere and reads are dark.
    port_write(0x378, 1);
    EXPECT_EQ(port_read(0x379), 0xFF);
    EXPECT_EQ(port_read(0x279), 0xFF);
    EXPECT_EQ(take_log(), "");

    ASSERT_TRUE(port_claim(0x378));
    EXPECT_EQ(take_log(), claim_log(LPT1_DEVICE, 3));
    ASSERT_TRUE(port_claim(0x378));
    EXPECT_EQ(take_log(), "") << "a claimed port is not claimed again";

    // The second port is still untouched, and is opened only when claimed.
    port_write(0x278, 1);
    EXPECT_EQ(take_log(), "");
    ASSERT_TRUE(port_claim(0x278));
    EXPECT_EQ(take_log(), claim_log(LPT2_DEVICE, 4));
}

TEST_F(PpdevTest, EachRegisterReachesItsIoctlAndOtherPortsReachNothing) {
    ASSERT_TRUE(port_claim(0x378));
    ASSERT_TRUE(port_claim(0x278));
    take_log();
    struct Case {
        uint16_t port;
        bool write;
        uint8_t value;     // written, or expected from a read
        const char* line;  // the kernel's log, empty for none
    };
    const Case cases[] = {
        {0x378, true, 0x01, "3 PPWDATA 0x01\n"},
        {0x278, true, 0x02, "4 PPWDATA 0x02\n"},
        {0x37A, true, 0x04, "3 PPWCONTROL 0x04\n"},
        {0x27A, true, 0x08, "4 PPWCONTROL 0x08\n"},
        {0x379, false, 0x7F, "3 PPRSTATUS 0x7f\n"},
        {0x279, false, 0x7F, "4 PPRSTATUS 0x7f\n"},
        {0x378, false, 0x5A, "3 PPRDATA 0x5a\n"},
        {0x27A, false, 0xC4, "4 PPRCONTROL 0xc4\n"},
        {0x379, true, 0x10, ""},
        {0x3BC, true, 0x01, ""},
        {0x3BD, false, 0xFF, ""},
        {0x61, false, 0xFF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "port 0x" << c.port << (c.write ? " write" : " read"));
        if (c.write) {
            port_write(c.port, c.value);
        } else {
            EXPECT_EQ(port_read(c.port), c.value);
        }
        EXPECT_EQ(take_log(), c.line);
    }
}

TEST_F(PpdevTest, AFailedStatusReadLooksDark) {
    ASSERT_TRUE(port_claim(0x378));
    fake_.status_error = EIO;
    EXPECT_EQ(port_read(0x379), 0xFF);
}

// A whole capture and a whole transmission over each port, as the kernel
// sees them: the claim, the masked span around the loop, one ioctl per
// sample, and the data register back at 0.
class PpdevPortTest : public PpdevTest, public ::testing::WithParamInterface<int16_t> {
protected:
    const char* device() const { return GetParam() == 1 ? LPT1_DEVICE : LPT2_DEVICE; }
};

TEST_P(PpdevPortTest, CaptureSequence) {
    lpt_port = GetParam();
    // Three dark reads (the first ends the wait for dark), then five light:
    // the first ends the wait for light, the next four are samples.
    fake_.receiver = {false, false, false, true, true, true, true, true};
    uint16_t length = 0;
    ASSERT_EQ(capture_samples(sample_buffer, length), CaptureResult::captured);
    EXPECT_EQ(sample_buffer[0], 0xF0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(take_log(), claim_log(device(), 3) + MASK_LOG +
                              "3 PPWDATA 0x02\n"
                              "3 PPRSTATUS 0x7f *3\n"
                              "3 PPRSTATUS 0x6f *5\n"
                              "3 PPRSTATUS 0x7f *239996\n"
                              "3 PPWDATA 0x00\n" +
                              UNMASK_LOG);
}

TEST_P(PpdevPortTest, TransmissionSequence) {
    lpt_port = GetParam();
    const uint8_t bytes[] = {0xA0, 0x01};
    ASSERT_TRUE(transmit_samples(bytes, 2));
    EXPECT_EQ(take_log(), claim_log(device(), 3) + MASK_LOG +
                              "3 PPWDATA 0x01\n"
                              "3 PPWDATA 0x00\n"
                              "3 PPWDATA 0x01\n"
                              "3 PPWDATA 0x00 *12\n"
                              "3 PPWDATA 0x01\n" +
                              UNMASK_LOG + "3 PPWDATA 0x00\n");
    // A second transmission uses the claimed port as it is.
    ASSERT_TRUE(transmit_samples(bytes, 0));
    EXPECT_EQ(take_log(), MASK_LOG + std::string(UNMASK_LOG) + "3 PPWDATA 0x00\n");
}

INSTANTIATE_TEST_SUITE_P(BothPorts, PpdevPortTest, ::testing::Values(1, 2));

TEST_F(PpdevTest, StopRestsEveryClaimedPortAtZeroReleasesAndClosesIt) {
    ASSERT_TRUE(port_claim(0x378));
    ASSERT_TRUE(port_claim(0x278));
    port_write(0x378, 1);
    port_write(0x278, 2);
    take_log();
    stop_ppdev();
    EXPECT_EQ(take_log(),
              "3 PPWDATA 0x00\n3 PPRELEASE\nclose 3\n4 PPWDATA 0x00\n4 PPRELEASE\nclose 4\n");
    EXPECT_TRUE(fake_.open_fds.empty());
    stop_ppdev();
    port_write(0x378, 1);
    EXPECT_EQ(take_log(), "") << "a second stop and a later write reach nothing";
}

TEST_F(PpdevTest, StopWithoutAClaimTouchesNoDevice) {
    stop_ppdev();
    EXPECT_EQ(take_log(), "");
}

TEST_F(PpdevTest, StopInsideAMaskedSpanUndoesTheSpan) {
    ASSERT_TRUE(port_claim(0x378));
    mask_interrupts();
    take_log();
    stop_ppdev();
    EXPECT_EQ(take_log(), UNMASK_LOG + std::string("3 PPWDATA 0x00\n3 PPRELEASE\nclose 3\n"));
}

// Each way a device can fail to be had: the claim says no after one line on
// standard error naming the device, the system's reason and the remedy, no
// descriptor is left open, nothing reaches the port, and the flow that
// needed it does nothing. Once the fault is gone a later claim succeeds.
TEST_F(PpdevTest, DeviceErrorsAreReportedOnceAndLoseNothing) {
    struct Case {
        const char* name;
        int open_error;
        int exclusive_claim_error;
        int claim_error;
        int datadir_error;
        const char* reason;
        const char* remedy;
    };
    const Case cases[] = {
        {"missing", ENOENT, 0, 0, 0, "No such file or directory", "modprobe ppdev"},
        {"not permitted", EACCES, 0, 0, 0, "Permission denied", "typically lp"},
        {"no port behind the device", 0, ENXIO, ENXIO, 0, "No such device or address",
         "parport_pc"},
        {"busy", 0, EBUSY, 0, 0, "Device or resource busy", "another program"},
        {"not a parallel port", 0, ENOTTY, 0, 0, "Inappropriate ioctl for device",
         "not a ppdev parallel port"},
        {"not an output port", 0, 0, 0, EIO, "Input/output error", "ppdev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lpt_port = 2;
        fake_.open_error = c.open_error;
        fake_.exclusive_claim_error = c.exclusive_claim_error;
        fake_.claim_error = c.claim_error;
        fake_.datadir_error = c.datadir_error;

        testing::internal::CaptureStderr();
        const uint8_t bytes[] = {0xFF};
        const bool sent = transmit_samples(bytes, 1);
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(sent);

        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
        EXPECT_NE(error.find(LPT2_DEVICE), std::string::npos) << error;
        EXPECT_NE(error.find("QUIVOX_PARPORT2"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.remedy), std::string::npos) << error;
        EXPECT_TRUE(fake_.open_fds.empty());
        const std::string log = take_log();
        EXPECT_EQ(log.find("PPWDATA 0x01"), std::string::npos) << log;
        EXPECT_EQ(log.find("sched"), std::string::npos) << "nothing masked:\n" << log;

        fake_.open_error = fake_.exclusive_claim_error = fake_.claim_error = 0;
        fake_.datadir_error = 0;
        EXPECT_TRUE(port_claim(0x278)) << "a later claim tries again";
        stop_ppdev();
        PpdevConfig config;
        config.parport1 = LPT1_DEVICE;
        config.parport2 = LPT2_DEVICE;
        start_ppdev_with(config, fake_system);
        take_log();
    }
}

// Another program holds the port: the exclusive claim is refused, and the
// shared one would wait for as long as the other holds it; an alarm ends the
// wait and the port is reported busy.
TEST_F(PpdevTest, AClaimWaitingForAnotherProgramGivesUpAsBusy) {
    fake_.exclusive_claim_error = ENXIO;
    fake_.claim_blocks = true;
    struct sigaction alarm_before {};
    sigaction(SIGALRM, nullptr, &alarm_before);
    testing::internal::CaptureStderr();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(port_claim(0x378));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_GE(waited, PPDEV_CLAIM_WAIT_SECONDS - 0.1);
    EXPECT_LT(waited, PPDEV_CLAIM_WAIT_SECONDS + 3.0);
    EXPECT_NE(error.find("Device or resource busy"), std::string::npos) << error;
    EXPECT_NE(error.find("another program"), std::string::npos) << error;
    EXPECT_TRUE(fake_.open_fds.empty());

    // The alarm is gone and its signal's disposition is back.
    itimerval timer{};
    getitimer(ITIMER_REAL, &timer);
    EXPECT_EQ(timer.it_value.tv_sec, 0);
    EXPECT_EQ(timer.it_value.tv_usec, 0);
    struct sigaction alarm {};
    sigaction(SIGALRM, nullptr, &alarm);
    EXPECT_EQ(alarm.sa_handler, alarm_before.sa_handler);
}

TEST_F(PpdevTest, ExclusiveAccessRefusedFallsBackToASharedClaim) {
    // The kernel refuses exclusivity while another driver (lp) is registered.
    fake_.exclusive_claim_error = ENXIO;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(port_claim(0x378));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(take_log(),
              "open /dev/fake-lpt1 = 3\n3 PPEXCL\n3 PPCLAIM\nclose 3\n"
              "open /dev/fake-lpt1 = 4\n4 PPCLAIM\n4 PPDATADIR 0\n4 PPWDATA 0x00\n");
    port_write(0x378, 1);
    EXPECT_EQ(take_log(), "4 PPWDATA 0x01\n");
}

TEST_F(PpdevTest, AClaimOfAnUnknownPortIsRefused) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(port_claim(0x3BC));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("0x3bc"), std::string::npos);
    EXPECT_EQ(take_log(), "");
}

bool signal_blocked(int signal_number) {
    sigset_t current;
    pthread_sigmask(SIG_SETMASK, nullptr, &current);
    return sigismember(&current, signal_number) == 1;
}

// The masked span over the thread's scheduling: FIFO priority unless the
// thread already runs at least as high, one processor, memory locked, the
// signals blocked; and everything as it was afterwards.
TEST_F(PpdevTest, MaskedSpanRaisesPinsLocksAndBlocksThenUndoesIt) {
    struct Case {
        int policy;
        int priority;
        const char* masked;    // the log of mask_interrupts
        const char* unmasked;  // the log of unmask_interrupts
    };
    const Case cases[] = {
        {SCHED_OTHER, 0, MASK_LOG, UNMASK_LOG},
        {SCHED_RR, 10, MASK_LOG, "munlockall\nsched RR 10\naffinity 0,1,2,3\n"},
        {SCHED_FIFO, 90, "affinity 2\nmlockall\n", "munlockall\naffinity 0,1,2,3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(policy_name(c.policy));
        fake_.policy = c.policy;
        fake_.priority = c.priority;
        ASSERT_FALSE(signal_blocked(SIGALRM));
        mask_interrupts();
        EXPECT_EQ(take_log(), c.masked);
        EXPECT_TRUE(fake_.memory_locked);
        EXPECT_EQ(CPU_COUNT(&fake_.cpus), 1);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGCHLD}) {
            EXPECT_TRUE(signal_blocked(signal_number)) << signal_number;
        }
        unmask_interrupts();
        EXPECT_EQ(take_log(), c.unmasked);
        EXPECT_EQ(fake_.policy, c.policy);
        EXPECT_EQ(fake_.priority, c.priority);
        EXPECT_FALSE(fake_.memory_locked);
        EXPECT_EQ(CPU_COUNT(&fake_.cpus), 4);
        EXPECT_FALSE(signal_blocked(SIGINT));
        EXPECT_FALSE(signal_blocked(SIGALRM));
    }
}

TEST_F(PpdevTest, RefusedPriorityIsNotedOnceAndTheSpanGoesOn) {
    fake_.scheduler_error = EPERM;
    fake_.lock_error = ENOMEM;  // refused silently
    testing::internal::CaptureStderr();
    for (int span = 0; span < 2; ++span) {
        mask_interrupts();
        EXPECT_TRUE(signal_blocked(SIGINT));
        unmask_interrupts();
    }
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line:\n" << error;
    EXPECT_NE(error.find("Operation not permitted"), std::string::npos) << error;
    EXPECT_NE(error.find("CAP_SYS_NICE"), std::string::npos) << error;
    EXPECT_NE(error.find("rtprio"), std::string::npos) << error;
    EXPECT_EQ(take_log(),
              "affinity 2\nsched FIFO 80 refused\nmlockall refused\naffinity 0,1,2,3\n"
              "affinity 2\nsched FIFO 80 refused\nmlockall refused\naffinity 0,1,2,3\n");
    EXPECT_EQ(fake_.policy, SCHED_OTHER);
}

TEST_F(PpdevTest, UnmatchedMaskAndUnmaskAreHarmless) {
    unmask_interrupts();
    EXPECT_EQ(take_log(), "");
    mask_interrupts();
    mask_interrupts();
    EXPECT_EQ(take_log(), MASK_LOG);
    unmask_interrupts();
    unmask_interrupts();
    EXPECT_EQ(take_log(), UNMASK_LOG);
    EXPECT_FALSE(signal_blocked(SIGINT));
}

int memory_untouched() { return 0; }

// The kernel's own scheduling and affinity calls (memory locking left out:
// under the sanitizers it would try to lock their shadow memory): the span
// keeps the thread on the processor it runs on and at FIFO priority where
// permitted, and afterwards all is as it was.
TEST(PpdevKernelTest, KernelSchedulingIsRestoredAfterASpan) {
    const PlatformOps saved_ops = platform_ops();
    PpdevSystem system = kernel_ppdev_system();
    system.lock_memory = memory_untouched;
    system.unlock_memory = memory_untouched;
    ASSERT_TRUE(start_ppdev_with(PpdevConfig{}, system));

    cpu_set_t cpus_before;
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus_before, &cpus_before), 0);
    sched_param param_before{};
    int policy_before = 0;
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy_before, &param_before), 0);

    testing::internal::CaptureStderr();
    mask_interrupts();
    cpu_set_t cpus_during;
    sched_getaffinity(0, sizeof cpus_during, &cpus_during);
    const int cpu_during = sched_getcpu();
    sched_param param_during{};
    int policy_during = 0;
    pthread_getschedparam(pthread_self(), &policy_during, &param_during);
    unmask_interrupts();
    const std::string note = testing::internal::GetCapturedStderr();

    EXPECT_EQ(CPU_COUNT(&cpus_during), 1);
    EXPECT_TRUE(CPU_ISSET(cpu_during, &cpus_during));
    if (note.empty()) {
        EXPECT_EQ(policy_during, SCHED_FIFO);
        EXPECT_EQ(param_during.sched_priority, PPDEV_FIFO_PRIORITY);
    } else {
        EXPECT_NE(note.find("CAP_SYS_NICE"), std::string::npos) << note;
        EXPECT_EQ(policy_during, policy_before);
    }

    cpu_set_t cpus_after;
    sched_getaffinity(0, sizeof cpus_after, &cpus_after);
    EXPECT_TRUE(CPU_EQUAL(&cpus_after, &cpus_before));
    sched_param param_after{};
    int policy_after = 0;
    pthread_getschedparam(pthread_self(), &policy_after, &param_after);
    EXPECT_EQ(policy_after, policy_before);
    EXPECT_EQ(param_after.sched_priority, param_before.sched_priority);

    stop_ppdev();
    install_platform_ops(saved_ops);
}

// The calibration over the backend times the loop against the host clock:
// 16 passes cannot count more ticks than the wall time they took.
TEST_F(PpdevTest, SpeedMeasurementCountsHostClockTicks) {
    ASSERT_TRUE(port_claim(0x378));
    const auto before = std::chrono::steady_clock::now();
    const int32_t speed = measure_cpu_speed();
    const auto after = std::chrono::steady_clock::now();
    const double elapsed_us = std::chrono::duration<double, std::micro>(after - before).count();
    EXPECT_GT(speed, 0);
    // 1.193182 ticks per microsecond, one tick of rounding per pass.
    EXPECT_LE(speed, elapsed_us * 1.193182 * 1.001 + 16) << elapsed_us << " us";
    const std::string log = take_log();
    EXPECT_NE(log.find("3 PPWDATA 0x00 *12800\n"), std::string::npos) << log;
}

// Death tests: the child claims the ports, lights them, and is ended by a
// signal; the fake kernel echoes every call on standard error.
class PpdevSignalTest : public PpdevTest, public ::testing::WithParamInterface<int> {};

void lit_both_ports_and_raise(FakeKernel& fake, int signal_number, bool inside_span) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    fake.echo = true;
    if (!port_claim(0x378) || !port_claim(0x278)) return;
    if (inside_span) {
        mask_interrupts();
        raise(signal_number);
        fake.note("still running in the span");
        port_write(0x378, 1);
        port_write(0x278, 2);
        unmask_interrupts();
    } else {
        port_write(0x378, 1);
        port_write(0x278, 2);
        raise(signal_number);
    }
    fake.note("survived");
}

const char* const RESTED_AT_EXIT =
    "3 PPWDATA 0x01\n4 PPWDATA 0x02\n(.*\n)?"
    "3 PPWDATA 0x00\n3 PPRELEASE\nclose 3\n4 PPWDATA 0x00\n4 PPRELEASE\nclose 4\n$";

TEST_P(PpdevSignalTest, ATerminatingSignalRestsEveryPortAtZero) {
    const int signal_number = GetParam();
    EXPECT_EXIT(lit_both_ports_and_raise(fake_, signal_number, false),
                ::testing::KilledBySignal(signal_number), RESTED_AT_EXIT);
}

TEST_P(PpdevSignalTest, ASignalInsideAMaskedSpanWaitsForItsEnd) {
    const int signal_number = GetParam();
    EXPECT_EXIT(lit_both_ports_and_raise(fake_, signal_number, true),
                ::testing::KilledBySignal(signal_number),
                std::string("still running in the span\n") + RESTED_AT_EXIT);
}

// Every signal whose default action ends the process (those of a fault as
// raised by kill; a sanitizer build keeps its own handlers for SIGSEGV,
// SIGBUS and SIGFPE, so they are left out here).
INSTANTIATE_TEST_SUITE_P(Ending, PpdevSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
                                           SIGIO, SIGPWR, SIGTRAP, SIGABRT, SIGILL, SIGRTMIN,
                                           SIGRTMAX));

// A stop (Ctrl-Z, or a background job touching the terminal) first leaves
// both ports at 0 and released; once continued the ports are claimed again
// with the data register they had. A helper process continues the child
// and says so on standard error; the child has a process group of its own,
// so that the stop is not discarded as it is in an orphaned group.
class PpdevStopTest : public PpdevTest, public ::testing::WithParamInterface<int> {};

void lit_both_ports_and_stop(FakeKernel& fake, int signal_number, bool claim_fails) {
    fake.echo = true;
    if (!port_claim(0x378) || !port_claim(0x278)) return;
    port_write(0x378, 1);
    port_write(0x278, 2);
    setpgid(0, 0);
    const pid_t stopped = getpid();
    if (fork() == 0) {
        usleep(200000);
        const char line[] = "continued by the helper\n";
        ssize_t ignored = ::write(2, line, sizeof line - 1);
        (void)ignored;
        kill(stopped, SIGCONT);
        _exit(0);
    }
    if (claim_fails) fake.exclusive_claim_error = EBUSY;
    raise(signal_number);
    fake.note("running again");
    if (claim_fails) {
        // The next flow opens the port afresh.
        fake.exclusive_claim_error = 0;
        if (port_claim(0x378)) fake.note("claimed afresh");
    }
    _exit(0);
}

TEST_P(PpdevStopTest, AStopRestsThePortsAndTheContinueClaimsThemBack) {
    EXPECT_EXIT(lit_both_ports_and_stop(fake_, GetParam(), false), ::testing::ExitedWithCode(0),
                "3 PPWDATA 0x01\n4 PPWDATA 0x02\n"
                "3 PPRDATA 0x5a\n3 PPWDATA 0x00\n3 PPRELEASE\n"
                "4 PPRDATA 0x5a\n4 PPWDATA 0x00\n4 PPRELEASE\n"
                "continued by the helper\n"
                "3 PPCLAIM\n3 PPDATADIR 0\n3 PPWDATA 0x5a\n"
                "4 PPCLAIM\n4 PPDATADIR 0\n4 PPWDATA 0x5a\n"
                "running again\n$");
}

TEST_P(PpdevStopTest, APortThatCannotBeClaimedBackIsClosedAndOpenedAfreshLater) {
    EXPECT_EXIT(lit_both_ports_and_stop(fake_, GetParam(), true), ::testing::ExitedWithCode(0),
                "4 PPRELEASE\ncontinued by the helper\n"
                "3 PPCLAIM\nclose 3\n4 PPCLAIM\nclose 4\nrunning again\n"
                "open /dev/fake-lpt1 = 5\n5 PPEXCL\n5 PPCLAIM\n5 PPDATADIR 0\n5 PPWDATA 0x00\n"
                "claimed afresh\n$");
}

INSTANTIATE_TEST_SUITE_P(Stopping, PpdevStopTest, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU));

// A signal that comes while a capture waits for a receiver that stays dark:
// the wait ends at its next look for a pending signal (the first wait sees
// dark at once; the second ends after 16384 reads, not 6,000,000), D1 goes
// low, the span ends, and the signal rests the port and ends the process.
void capture_with_a_signal_in_the_wait(FakeKernel& fake, int signal_number) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    fake.echo = true;
    fake.count_status_reads = true;
    fake.raise_at_status_read = 1000;
    fake.raise_signal = signal_number;
    lpt_port = 1;
    uint16_t length = 0;
    capture_samples(sample_buffer, length);
    fake.note("the capture returned");
}

TEST_P(PpdevSignalTest, ACaptureWaitEndsOnAPendingSignal) {
    const int signal_number = GetParam();
    EXPECT_EXIT(capture_with_a_signal_in_the_wait(fake_, signal_number),
                ::testing::KilledBySignal(signal_number),
                "3 PPWDATA 0x02\nsignal [0-9]+ raised\n16385 status reads\n3 PPWDATA 0x00\n" +
                    std::string(UNMASK_LOG) + "3 PPWDATA 0x00\n3 PPRELEASE\nclose 3\n$");
}

// A signal that the program found blocked (its parent's doing) is not one
// the end of the span lets through: the wait runs its full length.
TEST_F(PpdevTest, ASignalBlockedOutsideTheSpanDoesNotEndAWait) {
    EXPECT_EXIT(
        {
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &term, nullptr);
            capture_with_a_signal_in_the_wait(fake_, SIGTERM);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "signal 15 raised\n6000001 status reads\n");
}

TEST_F(PpdevTest, AnIgnoredHangUpStaysIgnored) {
    stop_ppdev();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    sigaction(SIGHUP, &ignore, &saved);
    PpdevConfig config;
    start_ppdev_with(config, fake_system);
    struct sigaction current {};
    sigaction(SIGHUP, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    stop_ppdev();
    sigaction(SIGHUP, &saved, nullptr);
}

TEST_F(PpdevTest, StopPutsBackTheSignalHandlers) {
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, SIG_DFL);
    stop_ppdev();
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// With QUIVOX_PARPORT1/2 unset, LPT1 and LPT2 are the devices the kernel
// lists at 0x378 (888) and 0x278 (632), in a /proc tree of the test's own;
// /dev/parport0 and /dev/parport1 where that says nothing.
std::vector<std::pair<std::string, std::string>> fake_variables;
const char* fake_environment(const char* name) {
    for (const auto& [variable, value] : fake_variables) {
        if (variable == name) return value.c_str();
    }
    return nullptr;
}

TEST_F(PpdevTest, UnnamedPortsAreFoundByTheirBaseAddress) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> ports;  // parportN, base-addr
        std::vector<std::pair<std::string, std::string>> variables;
        const char* lpt1;
        const char* lpt2;
    };
    const Case cases[] = {
        {"found in the order 0x278, 0x378", {{"parport0", "632\t0\n"}, {"parport1", "888\t1912\n"}},
         {}, "/dev/parport1", "/dev/parport0"},
        {"in the usual order", {{"parport0", "888\t1912\n"}, {"parport1", "632\t0\n"}}, {},
         "/dev/parport0", "/dev/parport1"},
        {"a card beside 0x378", {{"parport0", "53248\t53256\n"}, {"parport3", "888\t0\n"}}, {},
         "/dev/parport3", "/dev/parport1"},
        {"only 0x278", {{"parport0", "632\n"}}, {}, "/dev/parport1", "/dev/parport0"},
        {"no /proc information", {}, {}, "/dev/parport0", "/dev/parport1"},
        {"unreadable figures", {{"parport0", "x\n"}, {"parport1", ""}}, {}, "/dev/parport0",
         "/dev/parport1"},
        {"not a port", {{"default", "632\n"}, {"parportx", "888\n"}}, {}, "/dev/parport0",
         "/dev/parport1"},
        {"named ports win", {{"parport0", "632\n"}, {"parport1", "888\n"}},
         {{"QUIVOX_PARPORT1", "/dev/a"}, {"QUIVOX_PARPORT2", "/dev/b"}}, "/dev/a", "/dev/b"},
        {"one named, one found", {{"parport0", "632\n"}, {"parport1", "888\n"}},
         {{"QUIVOX_PARPORT2", "/dev/b"}}, "/dev/parport1", "/dev/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir proc;
        if (!c.ports.empty()) {
            std::string directory = proc.path();
            for (const char* part : {"/sys", "/dev", "/parport"}) {
                directory += part;
                ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
            }
            for (const auto& [port, base] : c.ports) {
                ASSERT_EQ(mkdir((directory + "/" + port).c_str(), 0755), 0);
                write_file(directory + "/" + port + "/base-addr", base);
            }
        }
        fake_variables = c.variables;
        fake_variables.emplace_back("QUIVOX_PLATFORM", "ppdev");
        PlatformEnvironment environment;
        ASSERT_TRUE(read_platform_environment(fake_environment, nullptr, environment,
                                              proc.path().c_str()));
        stop_ppdev();
        ASSERT_TRUE(start_ppdev_with(environment.ppdev, fake_system));
        take_log();
        ASSERT_TRUE(port_claim(0x378));
        ASSERT_TRUE(port_claim(0x278));
        const std::string log = take_log();
        EXPECT_EQ(log.rfind("open " + std::string(c.lpt1) + " = ", 0), 0u) << log;
        EXPECT_NE(log.find("\nopen " + std::string(c.lpt2) + " = "), std::string::npos) << log;
    }
}

}  // namespace
