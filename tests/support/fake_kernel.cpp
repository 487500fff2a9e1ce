// The preloaded library of fake_kernel.h. It calls the system's own
// functions for everything else, and allocates nothing.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/lirc.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

template <typename F>
F next_of(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using IoctlFunction = int (*)(int, unsigned long, ...);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);
using FsyncFunction = int (*)(int);

// The fake device: the read end of a pipe nothing is written to, so that
// poll(2) waits and a read finds nothing; its write end is kept open.
int device_fd = -1;
int device_writer = -1;
int writes_refused = 0;

bool is_device(const char* path) {
    const char* fake = getenv("FAKE_LIRC_DEVICE");
    return fake != nullptr && path != nullptr && strcmp(path, fake) == 0;
}

int open_device(int flags) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | (flags & O_NONBLOCK)) != 0) return -1;
    device_fd = ends[0];
    device_writer = ends[1];
    return device_fd;
}

void log_line(const char* what, long value) {
    const char* path = getenv("FAKE_LIRC_LOG");
    if (path == nullptr) return;
    static const OpenFunction real_open = next_of<OpenFunction>("open");
    const int fd = real_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[64];
    const int size = snprintf(line, sizeof line, "%s %ld\n", what, value);
    static const WriteFunction real_write = next_of<WriteFunction>("write");
    if (size > 0 && real_write(fd, line, static_cast<size_t>(size)) < 0) {
    }
    static const CloseFunction real_close = next_of<CloseFunction>("close");
    real_close(fd);
}

// Whether this write is one FAKE_LIRC_WRITE refuses; `error` then says how.
bool refused(int& error) {
    const char* rule = getenv("FAKE_LIRC_WRITE");
    if (rule == nullptr || *rule == '\0') return false;
    char* end = nullptr;
    error = static_cast<int>(strtol(rule, &end, 10));
    if (*end == ':' && writes_refused >= atoi(end + 1)) return false;
    ++writes_refused;
    return true;
}

int open_with(OpenFunction real, const char* path, int flags, va_list& rest) {
    if (is_device(path)) return open_device(flags);
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        const mode_t mode = static_cast<mode_t>(va_arg(rest, int));
        return real(path, flags, mode);
    }
    return real(path, flags);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static const OpenFunction real = next_of<OpenFunction>("open");
    va_list rest;
    va_start(rest, flags);
    const int fd = open_with(real, path, flags, rest);
    va_end(rest);
    return fd;
}

// The same function under the name of large files (one on 64-bit systems).
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int ioctl(int fd, unsigned long request, ...) {
    va_list rest;
    va_start(rest, request);
    void* arg = va_arg(rest, void*);
    va_end(rest);
    if (fd != device_fd || fd < 0) {
        static const IoctlFunction real = next_of<IoctlFunction>("ioctl");
        return real(fd, request, arg);
    }
    switch (request) {
        case LIRC_GET_FEATURES:
            *static_cast<uint32_t*>(arg) = LIRC_CAN_REC_MODE2 | LIRC_CAN_SEND_PULSE;
            return 0;
        case LIRC_SET_REC_MODE:
        case LIRC_SET_SEND_MODE: return 0;
        default: errno = ENOTTY; return -1;
    }
}

ssize_t write(int fd, const void* buffer, size_t size) {
    static const WriteFunction real = next_of<WriteFunction>("write");
    if (fd != device_fd || fd < 0) return real(fd, buffer, size);
    int error = 0;
    if (refused(error)) {
        log_line("refused", error);
        errno = error;
        return -1;
    }
    // The kernel returns once the durations have been sent.
    const uint32_t* durations = static_cast<const uint32_t*>(buffer);
    uint64_t us = 0;
    for (size_t i = 0; i < size / sizeof(uint32_t); ++i) us += durations[i];
    timespec rest{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    log_line("sent", static_cast<long>(size / sizeof(uint32_t)));
    return static_cast<ssize_t>(size);
}

int close(int fd) {
    static const CloseFunction real = next_of<CloseFunction>("close");
    if (fd == device_fd && fd >= 0) {
        real(device_writer);
        device_fd = device_writer = -1;
    }
    return real(fd);
}

int fsync(int fd) {
    static const FsyncFunction real = next_of<FsyncFunction>("fsync");
    const int result = real(fd);
    if (const char* number = getenv("FAKE_FSYNC_SIGNAL")) raise(atoi(number));
    return result;
}

}  // extern "C"
