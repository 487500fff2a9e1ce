#include "platform/lirc_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/lirc.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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

const char* const LOAD_THE_DRIVER =
    "load the IR device's driver (to try without hardware: sudo modprobe rc-loopback), or name "
    "another device with QUIVOX_LIRC_DEVICE";
const char* const NOT_A_LIRC_DEVICE =
    "it is not a LIRC device: set QUIVOX_LIRC_DEVICE to one, such as /dev/lirc0";
const char* const CHECK_THE_DEVICE =
    "check the device and its driver (QUIVOX_LIRC_DEVICE names the device)";

// What the user can do about a device that failed with `error`: what stands
// at the path decides first (a plain file that cannot be read is no LIRC
// device, whatever the error says), then the error.
const char* remedy_for(int error) {
    const DeviceKind kind = device.system.kind_of != nullptr
                                ? device.system.kind_of(device.config.device.c_str())
                                : DeviceKind::unknown;
    switch (kind) {
        case DeviceKind::missing:
        case DeviceKind::no_driver: return LOAD_THE_DRIVER;
        case DeviceKind::not_a_device:
        case DeviceKind::other_driver: return NOT_A_LIRC_DEVICE;
        case DeviceKind::lirc:
        case DeviceKind::unknown: break;
    }
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return LOAD_THE_DRIVER;
        case EACCES:
        case EPERM:
            return "join the group that owns the device, usually video (sudo usermod -aG video "
                   "$USER, then log in again), or grant access with a udev rule";
        case ENOTTY:
        case EINVAL: return kind == DeviceKind::lirc ? CHECK_THE_DEVICE : NOT_A_LIRC_DEVICE;
        default: return CHECK_THE_DEVICE;
    }
}

}  // namespace

void report_device_error(int error) {
    report("quivox: cannot use %s: %s; %s\n", device.config.device.c_str(), std::strerror(error),
           remedy_for(error));
}

namespace {

// Whether the device has gone after a call failed with `error`: the kernel
// then refuses every call on it with ENODEV.
bool device_gone(int error) {
    if (error == ENODEV) return true;
    constexpr int LOOK_US = 20000;
    for (int waited_us = 0; waited_us < LIRC_GONE_WAIT_MS * 1000; waited_us += LOOK_US) {
        uint32_t features = 0;
        if (device.system.ioctl(device.fd, LIRC_GET_FEATURES, &features) != 0 && errno == ENODEV) {
            return true;
        }
        device.system.pause_us(LOOK_US);
    }
    return false;
}

}  // namespace

void end_if_device_gone(int error) {
    if (!device_gone(error)) return;
    report(
        "quivox: lost %s: %s; plug the IR device in again (or load its driver) and start "
        "quivox again\n",
        device.config.device.c_str(), std::strerror(ENODEV));
    std::exit(1);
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

void put_receive_timeout_back() {
    if (device.fd < 0 || device.own_timeout_us == 0) return;
    uint32_t own = device.own_timeout_us;
    device.system.ioctl(device.fd, LIRC_SET_REC_TIMEOUT, &own);
}

void close_device() {
    if (device.fd < 0) return;
    put_receive_timeout_back();
    device.own_timeout_us = 0;
    device.system.close(device.fd);
    device.fd = -1;
    device.receiving = device.sending = device.measures_carrier = false;
}

namespace {

bool open_device() {
    // A terminal named there never becomes the program's controlling one.
    const int fd = device.system.open(device.config.device.c_str(),
                                      O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// A device's receive timeout ends a signal as a long space does, and one
// shorter than LIRC_SIGNAL_END_US cuts a held button's repeats off (mceusb's
// is 12.7 ms once the decoders of the transceiver's own remote are on). It is
// raised to that where the device allows, and put back when the device is
// closed.
void raise_receive_timeout() {
    uint32_t timeout = 0;
    uint32_t least = 0;
    uint32_t most = 0;
    if (device.system.ioctl(device.fd, LIRC_GET_REC_TIMEOUT, &timeout) != 0 ||
        timeout >= LIRC_SIGNAL_END_US ||
        device.system.ioctl(device.fd, LIRC_GET_MIN_TIMEOUT, &least) != 0 ||
        device.system.ioctl(device.fd, LIRC_GET_MAX_TIMEOUT, &most) != 0 ||
        least > LIRC_SIGNAL_END_US || most < LIRC_SIGNAL_END_US) {
        return;
    }
    uint32_t raised = LIRC_SIGNAL_END_US;
    if (device.system.ioctl(device.fd, LIRC_SET_REC_TIMEOUT, &raised) == 0) {
        device.own_timeout_us = timeout;
    }
}

// MODE2 reception, once per run, with carrier reports where the device
// measures the carrier and the receive timeout no shorter than the space
// that ends a signal where it can be set.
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
    if ((device.features & LIRC_CAN_SET_REC_TIMEOUT) != 0) raise_receive_timeout();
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
