// The kernel's own calls behind the lirc backend's seam.
#include "platform/lirc_system.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace {

int kernel_open(const char* path, int flags) { return ::open(path, flags); }
int kernel_close(int fd) { return ::close(fd); }
int kernel_ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
ssize_t kernel_read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t kernel_write(int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); }

int kernel_wait_readable(int fd, int timeout_ms) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, timeout_ms);
}

int64_t kernel_now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void kernel_pause_us(uint32_t us) {
    timespec rest{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

const LircSystem kernel_system = {
    kernel_open,  kernel_close,         kernel_ioctl,  kernel_read,
    kernel_write, kernel_wait_readable, kernel_now_us, kernel_pause_us,
};

}  // namespace

const LircSystem& kernel_lirc_system() { return kernel_system; }
