// vm-lirc: sends and receives through a LIRC device such as rc-loopback's
// /dev/lirc0, for the virtual-machine checks (scripts/vm-test). rc-loopback
// hands every transmission back as received IR, through the kernel's own
// protocol decoders, to every descriptor open at the time.
//
//   vm-lirc pulse DEVICE FILE
//       sends the pulse and space lines of FILE (LIRC's mode2 lines, an
//       optional "carrier N") in LIRC_MODE_PULSE, a closing space left out,
//       and prints each scancode the kernel's decoders report
//       ("NEC 0x408"), one a line
//   vm-lirc listen DEVICE
//       prints each scancode the kernel's decoders report while another
//       program sends (up to 5 s for the first)
//   vm-lirc scancode DEVICE PROTOCOL SCANCODE
//       has the kernel's encoder send SCANCODE of PROTOCOL (nec, necx, jvc,
//       sony12, sony15, sony20, rc5, rc6_0, ...) in LIRC_MODE_SCANCODE and
//       prints what comes back in LIRC_MODE_MODE2 as "pulse N" and "space N"
//       lines, from the first pulse to the receiver's timeout
//
// Exit status 0 when something came back, 1 when nothing did or the device
// refused, 2 on a usage error.
#include <errno.h>
#include <fcntl.h>
#include <linux/lirc.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

struct protocol_name {
    enum rc_proto protocol;
    const char* name;     // as ir-ctl -S writes it
    const char* display;  // as printed with a decoded scancode
};

static const struct protocol_name PROTOCOLS[] = {
    {RC_PROTO_RC5, "rc5", "RC5"},          {RC_PROTO_RC5X_20, "rc5x_20", "RC5X_20"},
    {RC_PROTO_RC5_SZ, "rc5_sz", "RC5_SZ"}, {RC_PROTO_JVC, "jvc", "JVC"},
    {RC_PROTO_SONY12, "sony12", "SONY12"}, {RC_PROTO_SONY15, "sony15", "SONY15"},
    {RC_PROTO_SONY20, "sony20", "SONY20"}, {RC_PROTO_NEC, "nec", "NEC"},
    {RC_PROTO_NECX, "necx", "NECX"},       {RC_PROTO_NEC32, "nec32", "NEC32"},
    {RC_PROTO_SANYO, "sanyo", "SANYO"},    {RC_PROTO_RC6_0, "rc6_0", "RC6_0"},
    {RC_PROTO_RC6_6A_20, "rc6_6a_20", "RC6_6A_20"},
    {RC_PROTO_RC6_6A_24, "rc6_6a_24", "RC6_6A_24"},
    {RC_PROTO_RC6_6A_32, "rc6_6a_32", "RC6_6A_32"},
    {RC_PROTO_RC6_MCE, "rc6_mce", "RC6_MCE"}, {RC_PROTO_SHARP, "sharp", "SHARP"},
    {RC_PROTO_IMON, "imon", "IMON"},          {RC_PROTO_RCMM12, "rc-mm-12", "RC-MM-12"},
    {RC_PROTO_RCMM24, "rc-mm-24", "RC-MM-24"}, {RC_PROTO_RCMM32, "rc-mm-32", "RC-MM-32"},
    {RC_PROTO_XMP, "xmp", "XMP"},             {RC_PROTO_MCIR2_KBD, "mcir2-kbd", "MCIR2-KBD"},
    {RC_PROTO_MCIR2_MSE, "mcir2-mse", "MCIR2-MSE"},
};
#define PROTOCOL_COUNT (sizeof PROTOCOLS / sizeof PROTOCOLS[0])
#define MAX_DURATIONS 1024

static int open_device(const char* path, unsigned receive_mode) {
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "vm-lirc: %s: %s\n", path, strerror(errno));
        return -1;
    }
    if (ioctl(fd, LIRC_SET_REC_MODE, &receive_mode) != 0) {
        fprintf(stderr, "vm-lirc: %s: receive mode %u: %s\n", path, receive_mode, strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

// Waits up to `ms` for something to read; 1 when there is.
static int readable(int fd, int ms) {
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0;
}

// Prints the scancodes that come within `first_ms`, and then the ones that
// follow until the decoders have been quiet for a while; how many came.
static int print_scancodes(int fd, int first_ms) {
    int decoded = 0;
    // Decoders run in the kernel's own thread: wait for their reports.
    while (readable(fd, decoded ? 300 : first_ms)) {
        struct lirc_scancode scancode;
        if (read(fd, &scancode, sizeof scancode) != (ssize_t)sizeof scancode) break;
        const char* name = "UNKNOWN";
        for (size_t i = 0; i < PROTOCOL_COUNT; ++i) {
            if (PROTOCOLS[i].protocol == scancode.rc_proto) name = PROTOCOLS[i].display;
        }
        printf("%s 0x%llx\n", name, (unsigned long long)scancode.scancode);
        fflush(stdout);
        ++decoded;
    }
    return decoded;
}

static int listen_for_scancodes(const char* device) {
    int fd = open_device(device, LIRC_MODE_SCANCODE);
    if (fd < 0) return 1;
    const int decoded = print_scancodes(fd, 5000);
    close(fd);
    return decoded > 0 ? 0 : 1;
}

static int send_pulses(const char* device, const char* file_name) {
    FILE* file = fopen(file_name, "r");
    if (file == NULL) {
        fprintf(stderr, "vm-lirc: %s: %s\n", file_name, strerror(errno));
        return 1;
    }
    static unsigned durations[MAX_DURATIONS];
    size_t count = 0;
    unsigned carrier = 0;
    char word[32];
    unsigned value = 0;
    while (fscanf(file, "%31s %u", word, &value) == 2) {
        if (strcmp(word, "carrier") == 0) {
            carrier = value;
        } else if ((strcmp(word, "pulse") == 0 || strcmp(word, "space") == 0) &&
                   count < MAX_DURATIONS) {
            durations[count++] = value;
        }
    }
    fclose(file);
    if (count % 2 == 0 && count > 0) --count;  // a transmission ends on a pulse
    int fd = open_device(device, LIRC_MODE_SCANCODE);
    if (fd < 0) return 1;
    if (carrier != 0 && ioctl(fd, LIRC_SET_SEND_CARRIER, &carrier) != 0) {
        fprintf(stderr, "vm-lirc: carrier %u: %s\n", carrier, strerror(errno));
    }
    const ssize_t size = (ssize_t)(count * sizeof durations[0]);
    if (write(fd, durations, (size_t)size) != size) {
        fprintf(stderr, "vm-lirc: sending %zu durations: %s\n", count, strerror(errno));
        close(fd);
        return 1;
    }
    const int decoded = print_scancodes(fd, 1500);
    close(fd);
    return decoded > 0 ? 0 : 1;
}

static int send_scancode(const char* device, const char* protocol, const char* number) {
    struct lirc_scancode scancode;
    memset(&scancode, 0, sizeof scancode);
    size_t i = 0;
    while (i < PROTOCOL_COUNT && strcmp(PROTOCOLS[i].name, protocol) != 0) ++i;
    if (i == PROTOCOL_COUNT) {
        fprintf(stderr, "vm-lirc: unknown protocol '%s'\n", protocol);
        return 2;
    }
    scancode.rc_proto = PROTOCOLS[i].protocol;
    scancode.scancode = strtoull(number, NULL, 0);
    int fd = open_device(device, LIRC_MODE_MODE2);
    if (fd < 0) return 1;
    unsigned send_mode = LIRC_MODE_SCANCODE;
    if (ioctl(fd, LIRC_SET_SEND_MODE, &send_mode) != 0 ||
        write(fd, &scancode, sizeof scancode) != (ssize_t)sizeof scancode) {
        fprintf(stderr, "vm-lirc: sending %s 0x%llx: %s\n", protocol,
                (unsigned long long)scancode.scancode, strerror(errno));
        close(fd);
        return 1;
    }
    int pulses = 0;
    while (readable(fd, 1500)) {
        unsigned sample = 0;
        if (read(fd, &sample, sizeof sample) != (ssize_t)sizeof sample) break;
        const unsigned kind = sample & LIRC_MODE2_MASK;
        const unsigned length = sample & LIRC_VALUE_MASK;
        if (kind == LIRC_MODE2_TIMEOUT) break;
        if (kind == LIRC_MODE2_PULSE) {
            printf("pulse %u\n", length);
            ++pulses;
        } else if (kind == LIRC_MODE2_SPACE && pulses > 0) {
            printf("space %u\n", length);
        }
    }
    close(fd);
    return pulses > 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "pulse") == 0) return send_pulses(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "listen") == 0) return listen_for_scancodes(argv[2]);
    if (argc == 5 && strcmp(argv[1], "scancode") == 0) {
        return send_scancode(argv[2], argv[3], argv[4]);
    }
    fprintf(stderr,
            "usage: vm-lirc pulse DEVICE FILE\n"
            "       vm-lirc listen DEVICE\n"
            "       vm-lirc scancode DEVICE PROTOCOL SCANCODE\n");
    return 2;
}
