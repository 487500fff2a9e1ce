// Real parallel ports through Linux's ppdev driver, with channel 0 of the
// interval timer emulated from the host's monotonic clock.
//
// Port 0x378-0x37A reaches the device named by parport1, 0x278-0x27A the one
// named by parport2; 0x40 and 0x43 reach the host-clock timer. A port is
// opened, claimed (exclusively where the kernel allows) and made an output
// port by the claim operation on first use; after that a data-register write
// is one PPWDATA ioctl and a status read one PPRSTATUS ioctl. Masking blocks
// the process's signals, raises the thread to real-time FIFO priority, locks
// its memory and keeps it on one processor, as far as it is permitted.
#pragma once

#include <sched.h>

#include <string>

struct PpdevConfig {
    std::string parport1 = "/dev/parport0";  // serves 0x378-0x37A
    std::string parport2 = "/dev/parport1";  // serves 0x278-0x27A
};

// The kernel numbers parallel ports in the order it finds them, so
// /dev/parport0 need not be the port at 0x378. For a port the environment
// does not name (`lpt1_named`, `lpt2_named`: left as it is in `config`),
// takes the device whose <proc_root>/sys/dev/parport/parportN/base-addr
// reads 888 (0x378) for LPT1 and 632 (0x278) for LPT2. Where no port has
// that address, LPT1 falls back to /dev/parport0 and LPT2 to /dev/parport1,
// or to the other of the two where that one already serves the other LPT.
void number_parallel_ports(const char* proc_root, bool lpt1_named, bool lpt2_named,
                           PpdevConfig& config);

// The few calls into the kernel that the backend makes, so that tests can run
// it over a fake. Each returns what the system call returns (-1 with errno set
// on failure).
struct PpdevSystem {
    // The devices.
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    // The calling thread's scheduling policy and priority.
    int (*get_scheduler)(int* policy, int* priority);
    int (*set_scheduler)(int policy, int priority);
    // mlockall(MCL_CURRENT | MCL_FUTURE) and munlockall().
    int (*lock_memory)();
    int (*unlock_memory)();
    // The calling thread's processors, and the one it runs on now.
    int (*get_affinity)(cpu_set_t* cpus);
    int (*set_affinity)(const cpu_set_t* cpus);
    int (*current_cpu)();
};

// The kernel's own calls.
const PpdevSystem& kernel_ppdev_system();

// FIFO priority of the thread while interrupts are "masked": above the
// kernel's threaded interrupt handlers (50), below its own watchdogs (99).
constexpr int PPDEV_FIFO_PRIORITY = 80;

// Seconds that a claim waits for a port that another program holds.
constexpr unsigned PPDEV_CLAIM_WAIT_SECONDS = 2;

// Installs the ppdev backend. Devices are opened and claimed on first use.
// Returns false (with one line on standard error) if it cannot start.
bool start_ppdev(const PpdevConfig& config);
// The same over another implementation of the kernel's calls.
bool start_ppdev_with(const PpdevConfig& config, const PpdevSystem& system);
// Releases every claimed port with its data register at 0 and puts back the
// signal handlers it replaced. Safe to call more than once.
void stop_ppdev();
