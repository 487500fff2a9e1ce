#include "platform/lirc_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/lirc.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lirc {

Device device;

void report(const char* format, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

namespace {

// What the user can do about a device that failed with `error`.
const char* remedy_for(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "load the IR device's driver (to try without hardware: sudo modprobe "
                   "rc-loopback), or name another device with QUIVOX_LIRC_DEVICE";
        case EACCES:
        case EPERM:
            return "join the group that owns the device, usually video (sudo usermod -aG video "
                   "$USER, then log in again), or grant access with a udev rule";
        case ENOTTY:
        case EINVAL:
            return "it is not a LIRC device: set QUIVOX_LIRC_DEVICE to one, such as /dev/lirc0";
        default: return "check the device and its driver (QUIVOX_LIRC_DEVICE names the device)";
    }
}

}  // namespace

void report_device_error(int error) {
    report("quivox: cannot use %s: %s; %s\n", device.config.device.c_str(), std::strerror(error),
           remedy_for(error));
}

namespace {

// False, for the caller to return: the device lacks what `use` needs.
bool report_missing_feature(const char* what) {
    report(
        "quivox: cannot use %s: it cannot %s (LIRC_GET_FEATURES 0x%08x); name a device "
        "that can with QUIVOX_LIRC_DEVICE\n",
        device.config.device.c_str(), what, device.features);
    return false;
}

}  // namespace

void close_device() {
    if (device.fd < 0) return;
    device.system.close(device.fd);
    device.fd = -1;
    device.receiving = device.sending = device.measures_carrier = false;
}

namespace {

bool open_device() {
    const int fd =
        device.system.open(device.config.device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        report_device_error(errno);
        return false;
    }
    uint32_t features = 0;
    if (device.system.ioctl(fd, LIRC_GET_FEATURES, &features) != 0) {
        const int error = errno;
        device.system.close(fd);
        report_device_error(error);
        return false;
    }
    device.fd = fd;
    device.features = features;
    return true;
}

// MODE2 reception, once per run, with carrier reports where the device
// measures the carrier.
bool set_up_receiving() {
    if (device.receiving) return true;
    if ((device.features & LIRC_CAN_REC_MODE2) == 0) return report_missing_feature("receive");
    uint32_t mode = LIRC_MODE_MODE2;
    if (device.system.ioctl(device.fd, LIRC_SET_REC_MODE, &mode) != 0) {
        report_device_error(errno);
        return false;
    }
    if ((device.features & LIRC_CAN_MEASURE_CARRIER) != 0) {
        uint32_t on = 1;
        device.measures_carrier =
            device.system.ioctl(device.fd, LIRC_SET_MEASURE_CARRIER_MODE, &on) == 0;
    }
    device.receiving = true;
    return true;
}

bool set_up_sending() {
    if (device.sending) return true;
    if ((device.features & LIRC_CAN_SEND_PULSE) == 0) return report_missing_feature("send");
    uint32_t mode = LIRC_MODE_PULSE;
    if (device.system.ioctl(device.fd, LIRC_SET_SEND_MODE, &mode) != 0) {
        report_device_error(errno);
        return false;
    }
    device.sending = true;
    return true;
}

}  // namespace

bool claim(uint16_t, PortUse use) {
    if (device.fd < 0 && !open_device()) return false;
    switch (use) {
        case PortUse::receive: return set_up_receiving();
        case PortUse::send: return set_up_sending();
        case PortUse::any: break;
    }
    return true;
}

}  // namespace lirc
