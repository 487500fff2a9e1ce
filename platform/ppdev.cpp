#include "platform/ppdev.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend_table.h"
#include "platform/host_timer.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace {

// ---- The kernel's calls -------------------------------------------------

int kernel_open(const char* path, int flags) { return ::open(path, flags); }
int kernel_close(int fd) { return ::close(fd); }
int kernel_ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

int kernel_get_scheduler(int* policy, int* priority) {
    sched_param param{};
    const int error = pthread_getschedparam(pthread_self(), policy, &param);
    if (error != 0) {
        errno = error;
        return -1;
    }
    *priority = param.sched_priority;
    return 0;
}

int kernel_set_scheduler(int policy, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    const int error = pthread_setschedparam(pthread_self(), policy, &param);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int kernel_lock_memory() { return mlockall(MCL_CURRENT | MCL_FUTURE); }
int kernel_unlock_memory() { return munlockall(); }
// 0 is the calling thread.
int kernel_get_affinity(cpu_set_t* cpus) { return sched_getaffinity(0, sizeof(*cpus), cpus); }
int kernel_set_affinity(const cpu_set_t* cpus) { return sched_setaffinity(0, sizeof(*cpus), cpus); }
int kernel_current_cpu() { return sched_getcpu(); }

const PpdevSystem kernel_system = {
    kernel_open,          kernel_close,       kernel_ioctl,         kernel_get_scheduler,
    kernel_set_scheduler, kernel_lock_memory, kernel_unlock_memory, kernel_get_affinity,
    kernel_set_affinity,  kernel_current_cpu,
};

// ---- State --------------------------------------------------------------

// What a register of a port that is not claimed reads: all lines high, so
// the receiver looks dark.
constexpr uint8_t DARK = 0xFF;

struct PortSlot {
    uint16_t base;         // data register; status is base + 1, control base + 2
    const char* variable;  // the environment variable that names the device
    std::string path;
    // The claimed device, or -1. Read by the handler of a signal, hence
    // sig_atomic_t.
    volatile sig_atomic_t fd;
    // Released for a stop of the process, with the data register it had.
    volatile sig_atomic_t released_for_stop;
    volatile sig_atomic_t data_before_stop;
};

struct Backend {
    bool running = false;
    PpdevSystem system = kernel_system;
    PortSlot ports[2] = {{LPT1_BASE, "QUIVOX_PARPORT1", "", -1, 0, 0},
                         {LPT2_BASE, "QUIVOX_PARPORT2", "", -1, 0, 0}};
    HostTimer timer;

    // The span between mask and unmask, and what it changed.
    bool masked = false;
    sigset_t saved_signals{};
    bool pinned = false;
    cpu_set_t saved_cpus{};
    bool priority_raised = false;
    int saved_policy = SCHED_OTHER;
    int saved_priority = 0;
    bool memory_locked = false;
    bool priority_note_given = false;
};

Backend backend;

PortSlot* slot_for(uint16_t data_port) {
    for (PortSlot& slot : backend.ports) {
        if (slot.base == data_port) return &slot;
    }
    return nullptr;
}

// ---- Registers ----------------------------------------------------------

// One ioctl per access, nothing more: this is the sample period's own cost.
inline uint8_t read_register(int fd, unsigned long request) {
    if (fd < 0) return DARK;  // never claimed: should not happen
    unsigned char value = DARK;
    if (backend.system.ioctl(fd, request, &value) != 0) return DARK;
    return value;
}

inline void write_register(int fd, unsigned long request, uint8_t value) {
    if (fd < 0) return;  // never claimed: should not happen
    unsigned char byte = value;
    backend.system.ioctl(fd, request, &byte);
}

// Data register to 0, the port released and the device closed; async-signal-
// safe, since the handler of a terminating signal calls it too.
void rest_and_release(PortSlot& slot) {
    const int fd = slot.fd;
    if (fd < 0) return;
    slot.fd = -1;
    unsigned char zero = 0;
    backend.system.ioctl(fd, PPWDATA, &zero);
    backend.system.ioctl(fd, PPRELEASE, nullptr);
    backend.system.close(fd);
}

uint8_t ppdev_read(uint16_t port) {
    switch (port) {
        case LPT1_BASE + 1: return read_register(backend.ports[0].fd, PPRSTATUS);
        case LPT2_BASE + 1: return read_register(backend.ports[1].fd, PPRSTATUS);
        case PIT_CHANNEL0: return backend.timer.read_count();
        case LPT1_BASE: return read_register(backend.ports[0].fd, PPRDATA);
        case LPT2_BASE: return read_register(backend.ports[1].fd, PPRDATA);
        case LPT1_BASE + 2: return read_register(backend.ports[0].fd, PPRCONTROL);
        case LPT2_BASE + 2: return read_register(backend.ports[1].fd, PPRCONTROL);
        default: return DARK;
    }
}

void ppdev_write(uint16_t port, uint8_t value) {
    switch (port) {
        case LPT1_BASE: write_register(backend.ports[0].fd, PPWDATA, value); break;
        case LPT2_BASE: write_register(backend.ports[1].fd, PPWDATA, value); break;
        case PIT_CHANNEL0: backend.timer.write_count(value); break;
        case PIT_CONTROL: backend.timer.write_control(value); break;
        case LPT1_BASE + 2: write_register(backend.ports[0].fd, PPWCONTROL, value); break;
        case LPT2_BASE + 2: write_register(backend.ports[1].fd, PPWCONTROL, value); break;
        default: break;  // the status register and unknown ports take nothing
    }
}

// ---- Claiming a port ----------------------------------------------------

void on_claim_alarm(int) {}

// PPCLAIM waits, interruptibly, while another program holds the port; an
// alarm bounds the wait, and a wait that ran out is reported as busy. Also
// called by the handler of a stop, once the process continues: every call
// here is a system call.
int claim_within_wait(int fd) {
    struct sigaction alarm_action {};
    alarm_action.sa_handler = on_claim_alarm;  // no SA_RESTART: the ioctl returns EINTR
    sigemptyset(&alarm_action.sa_mask);
    struct sigaction saved_action {};
    sigaction(SIGALRM, &alarm_action, &saved_action);
    itimerval wait{};
    wait.it_value.tv_sec = PPDEV_CLAIM_WAIT_SECONDS;
    itimerval saved_timer{};
    setitimer(ITIMER_REAL, &wait, &saved_timer);

    // The alarm gets through even where the other signals are held.
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigset_t saved_mask;
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, &saved_mask);
    int result = backend.system.ioctl(fd, PPCLAIM, nullptr);
    const int claim_error = errno;
    pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);

    // Whatever alarm was set before runs on as it was.
    setitimer(ITIMER_REAL, &saved_timer, nullptr);
    sigaction(SIGALRM, &saved_action, nullptr);
    errno = claim_error == EINTR ? EBUSY : claim_error;
    return result;
}

// What the user can do about a device that failed with `error`; a format
// with one %s, the variable that names the device.
const char* remedy_for(int error) {
    switch (error) {
        case ENOENT:
            return "load the ppdev module (sudo modprobe ppdev), or set %s to the right device";
        case ENODEV:
        case ENXIO:
            return "no parallel port answers there, or another program holds it exclusively: "
                   "load the port's driver and ppdev (sudo modprobe parport_pc ppdev), or set %s "
                   "to another device";
        case EACCES:
        case EPERM:
            return "join the group that owns the device, typically lp (sudo usermod -aG lp "
                   "$USER, then log in again); %s names the device";
        case EBUSY: return "another program is using the port: end it and try again (%s)";
        case ENOTTY:
        case EINVAL: return "it is not a ppdev parallel port: set %s to one, such as /dev/parport0";
        default: return "check the device and the ppdev module (%s names the device)";
    }
}

void report_device_error(const PortSlot& slot, int error) {
    char remedy[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(remedy, sizeof remedy, remedy_for(error), slot.variable);
#pragma GCC diagnostic pop
    // Whatever the flow has printed so far comes first.
    std::fflush(stdout);
    std::fprintf(stderr, "quivox: cannot use %s: %s; %s\n", slot.path.c_str(), std::strerror(error),
                 remedy);
}

// Closes `fd` and reports `error`; false, for the caller to return.
bool fail_claim(const PortSlot& slot, int fd, int error) {
    if (fd >= 0) backend.system.close(fd);
    report_device_error(slot, error);
    return false;
}

// A terminal named as a port never becomes the program's controlling one.
constexpr int PORT_OPEN_FLAGS = O_RDWR | O_NOCTTY | O_CLOEXEC;

bool open_and_claim(PortSlot& slot) {
    int fd = backend.system.open(slot.path.c_str(), PORT_OPEN_FLAGS);
    if (fd < 0) return fail_claim(slot, -1, errno);

    // Exclusive where the kernel allows: no other driver then touches the
    // port while we hold it. The kernel refuses it (ENXIO) while another
    // driver, such as lp, is registered on the port; a shared claim on a
    // fresh descriptor still keeps everyone else off the lines until we
    // release it.
    if (backend.system.ioctl(fd, PPEXCL, nullptr) == 0) {
        if (claim_within_wait(fd) != 0) {
            if (errno != ENXIO) return fail_claim(slot, fd, errno);
            backend.system.close(fd);
            fd = backend.system.open(slot.path.c_str(), PORT_OPEN_FLAGS);
            if (fd < 0) return fail_claim(slot, -1, errno);
            if (claim_within_wait(fd) != 0) return fail_claim(slot, fd, errno);
        }
    } else if (claim_within_wait(fd) != 0) {
        return fail_claim(slot, fd, errno);
    }

    // An output port, at rest: emitter dark, D1 low.
    int forward = 0;
    unsigned char zero = 0;
    if (backend.system.ioctl(fd, PPDATADIR, &forward) != 0 ||
        backend.system.ioctl(fd, PPWDATA, &zero) != 0) {
        const int error = errno;
        backend.system.ioctl(fd, PPRELEASE, nullptr);
        return fail_claim(slot, fd, error);
    }
    slot.released_for_stop = 0;
    slot.fd = fd;
    return true;
}

bool ppdev_claim(uint16_t data_port, PortUse) {
    PortSlot* slot = slot_for(data_port);
    if (slot == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "quivox: no parallel port has its data register at 0x%x\n",
                     static_cast<unsigned>(data_port));
        return false;
    }
    if (slot->fd >= 0) return true;
    SignalsHeld held;
    return open_and_claim(*slot);
}

// ---- Signals ------------------------------------------------------------

// Before the process ends by a signal: every port at rest and released.
void rest_every_port() {
    for (PortSlot& slot : backend.ports) rest_and_release(slot);
}

// Before it stops: every claimed port at 0 and released, its descriptor kept,
// so that nothing stays lit while the process sleeps.
void release_every_port_for_stop() {
    for (PortSlot& slot : backend.ports) {
        const int fd = slot.fd;
        if (fd < 0 || slot.released_for_stop != 0) continue;
        unsigned char data = 0;
        if (backend.system.ioctl(fd, PPRDATA, &data) != 0) data = 0;
        slot.data_before_stop = data;
        unsigned char zero = 0;
        backend.system.ioctl(fd, PPWDATA, &zero);
        backend.system.ioctl(fd, PPRELEASE, nullptr);
        slot.released_for_stop = 1;
    }
}

// Once it continues: each port claimed again, as an output port with the
// data register it had. A port that cannot be had again is closed; the next
// flow that needs it opens it afresh and reports why it cannot.
void claim_every_port_again() {
    for (PortSlot& slot : backend.ports) {
        const int fd = slot.fd;
        if (fd < 0 || slot.released_for_stop == 0) continue;
        slot.released_for_stop = 0;
        int forward = 0;
        unsigned char data = static_cast<unsigned char>(slot.data_before_stop);
        if (claim_within_wait(fd) != 0) {
            slot.fd = -1;
            backend.system.close(fd);
            continue;
        }
        if (backend.system.ioctl(fd, PPDATADIR, &forward) != 0 ||
            backend.system.ioctl(fd, PPWDATA, &data) != 0) {
            slot.fd = -1;
            backend.system.ioctl(fd, PPRELEASE, nullptr);
            backend.system.close(fd);
        }
    }
}

const SignalCleanup ppdev_cleanup = {rest_every_port, release_every_port_for_stop,
                                     claim_every_port_again};

// ---- Masking ------------------------------------------------------------

// The closest Linux allows to masking interrupts: no signal handler of ours
// runs, the thread outranks ordinary work and the kernel's threaded interrupt
// handlers, its pages stay resident and it does not migrate.
void ppdev_mask() {
    if (backend.masked) return;
    block_signals_for_span(backend.saved_signals);
    backend.masked = true;
    const PpdevSystem& system = backend.system;

    backend.pinned = false;
    const int cpu = system.current_cpu();
    if (cpu >= 0 && system.get_affinity(&backend.saved_cpus) == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        backend.pinned = system.set_affinity(&one) == 0;
    }

    backend.priority_raised = false;
    if (system.get_scheduler(&backend.saved_policy, &backend.saved_priority) == 0) {
        const bool already_higher =
            (backend.saved_policy == SCHED_FIFO || backend.saved_policy == SCHED_RR) &&
            backend.saved_priority >= PPDEV_FIFO_PRIORITY;
        if (!already_higher) {
            if (system.set_scheduler(SCHED_FIFO, PPDEV_FIFO_PRIORITY) == 0) {
                backend.priority_raised = true;
            } else if (!backend.priority_note_given) {
                const int error = errno;
                backend.priority_note_given = true;
                std::fflush(stdout);
                std::fprintf(stderr,
                             "quivox: note: real-time priority refused (%s), so other work may "
                             "stretch samples; CAP_SYS_NICE or an rtprio limit of %d grants it\n",
                             std::strerror(error), PPDEV_FIFO_PRIORITY);
            }
        }
    }

    backend.memory_locked = system.lock_memory() == 0;
}

void ppdev_unmask() {
    if (!backend.masked) return;
    const PpdevSystem& system = backend.system;
    if (backend.memory_locked) system.unlock_memory();
    if (backend.priority_raised) system.set_scheduler(backend.saved_policy, backend.saved_priority);
    if (backend.pinned) system.set_affinity(&backend.saved_cpus);
    backend.memory_locked = backend.priority_raised = backend.pinned = false;
    backend.masked = false;
    // Last: a signal that came during the span is handled now.
    unblock_signals_after_span(backend.saved_signals);
}

}  // namespace

const PpdevSystem& kernel_ppdev_system() { return kernel_system; }

bool start_ppdev(const PpdevConfig& config) { return start_ppdev_with(config, kernel_system); }

bool start_ppdev_with(const PpdevConfig& config, const PpdevSystem& system) {
    stop_ppdev();
    backend.system = system;
    backend.ports[0].path = config.parport1;
    backend.ports[1].path = config.parport2;
    backend.timer = HostTimer();
    backend.priority_note_given = false;
    add_signal_cleanup(&ppdev_cleanup);
    static bool exit_hook = false;
    if (!exit_hook) {
        // A program that ends through exit() still rests its ports.
        exit_hook = std::atexit(stop_ppdev) == 0;
    }
    backend.running = true;
    install_platform_ops({ppdev_read, ppdev_write, ppdev_mask, ppdev_unmask, ppdev_claim});
    return true;
}

void stop_ppdev() {
    if (!backend.running) return;
    ppdev_unmask();
    {
        SignalsHeld held;
        rest_every_port();
    }
    remove_signal_cleanup(&ppdev_cleanup);
    backend.running = false;
}
