// vm-port: claims a ppdev parallel port from outside the program under test
// and reads, writes or holds its data register, for the virtual-machine
// checks (scripts/vm-test).
//
//   vm-port DEVICE read          claims it (shared), prints the data register
//                                as 0xNN, releases it
//   vm-port DEVICE write VALUE   claims it, writes VALUE (a marker), releases
//   vm-port DEVICE claim         prints "free" when a shared claim succeeds
//                                within a second, "busy" when it waits that
//                                long, or "refused: REASON" when the kernel
//                                says no at once
//   vm-port DEVICE hold SECONDS  claims it, prints "held", keeps it SECONDS
//
// Exit status 0 when the port was had, 1 when it was busy or refused, 2 on a
// usage error.
#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static void on_alarm(int signal_number) { (void)signal_number; }

// Opens and claims DEVICE within a second; -1 with the outcome printed.
static int claim(const char* device, int quiet_when_free) {
    int fd = open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        printf("refused: %s\n", strerror(errno));
        return -1;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_alarm;  // no SA_RESTART: the claim returns EINTR
    sigaction(SIGALRM, &action, NULL);
    alarm(1);
    const int result = ioctl(fd, PPCLAIM);
    const int error = errno;
    alarm(0);
    if (result != 0) {
        if (error == EINTR) {
            printf("busy\n");
        } else {
            printf("refused: %s\n", strerror(error));
        }
        close(fd);
        return -1;
    }
    if (!quiet_when_free) printf("free\n");
    return fd;
}

static void release(int fd) {
    ioctl(fd, PPRELEASE);
    close(fd);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: vm-port DEVICE read|write VALUE|claim|hold SECONDS\n");
        return 2;
    }
    const char* device = argv[1];
    const char* what = argv[2];
    if (strcmp(what, "claim") == 0) {
        int fd = claim(device, 0);
        if (fd < 0) return 1;
        release(fd);
        return 0;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    int fd = claim(device, 1);
    if (fd < 0) return 1;
    if (strcmp(what, "read") == 0) {
        unsigned char value = 0;
        if (ioctl(fd, PPRDATA, &value) != 0) {
            printf("refused: %s\n", strerror(errno));
            release(fd);
            return 1;
        }
        printf("0x%02x\n", value);
    } else if (strcmp(what, "write") == 0 && argc == 4) {
        unsigned char value = (unsigned char)strtoul(argv[3], NULL, 0);
        if (ioctl(fd, PPWDATA, &value) != 0) {
            printf("refused: %s\n", strerror(errno));
            release(fd);
            return 1;
        }
    } else if (strcmp(what, "hold") == 0 && argc == 4) {
        printf("held\n");
        sleep((unsigned)strtoul(argv[3], NULL, 10));
    } else {
        fprintf(stderr, "vm-port: unknown operation '%s'\n", what);
        release(fd);
        return 2;
    }
    release(fd);
    return 0;
}
