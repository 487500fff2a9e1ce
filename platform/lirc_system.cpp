// The kernel's own calls behind the lirc backend's seam.
#include "platform/lirc_system.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/numbers.h"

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

// The name /proc/devices gives the driver of character devices of `major`:
// "lirc", "tty", "mem", ...; empty when no driver has it; false when the
// list cannot be read.
bool character_driver(unsigned major, std::string& name) {
    std::vector<uint8_t> list;
    ReadFailure failure;
    if (!read_file_start("/proc/devices", 65536, list, failure) || list.empty()) return false;
    const std::string text(list.begin(), list.end());
    // "Character devices:", then lines "%3d name", then an empty line and
    // "Block devices:".
    size_t at = text.find("Character devices:\n");
    if (at == std::string::npos) return false;
    at = text.find('\n', at) + 1;
    name.clear();
    while (at < text.size() && text[at] != '\n') {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(' ');
        const size_t blank = line.find(' ', first);
        uint32_t number = 0;
        if (first == std::string::npos || blank == std::string::npos ||
            !parse_whole(std::string_view(line).substr(first, blank - first), number)) {
            continue;
        }
        if (number == major) {
            name = line.substr(blank + 1);
            return true;
        }
    }
    return true;
}

DeviceKind kernel_kind_of(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? DeviceKind::missing : DeviceKind::unknown;
    }
    if (!S_ISCHR(info.st_mode)) return DeviceKind::not_a_device;
    std::string driver;
    if (!character_driver(major(info.st_rdev), driver)) return DeviceKind::unknown;
    if (driver.empty()) return DeviceKind::no_driver;
    return driver == "lirc" ? DeviceKind::lirc : DeviceKind::other_driver;
}

const LircSystem kernel_system = {
    kernel_open,          kernel_close,  kernel_ioctl,    kernel_read,    kernel_write,
    kernel_wait_readable, kernel_now_us, kernel_pause_us, kernel_kind_of,
};

}  // namespace

const LircSystem& kernel_lirc_system() { return kernel_system; }
