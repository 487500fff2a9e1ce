// vm-input: the keys an input device reports, for the virtual-machine checks
// (scripts/vm-test): rc-core turns each scancode its decoders report into
// the key its keymap maps it to, on the input device of the receiver.
//
//   vm-input DEVICE MS
//       prints each key event of DEVICE (/dev/input/eventN) that comes
//       within MS milliseconds of the start, or of the event before, as
//       "key CODE VALUE" (CODE as <linux/input-event-codes.h> numbers it,
//       VALUE 1 down, 0 up, 2 held), one a line
//
// Exit status 0 when a key came, 1 when none did or the device could not be
// read, 2 on a usage error.
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: vm-input DEVICE MS\n");
        return 2;
    }
    const int ms = atoi(argv[2]);
    const int fd = open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "vm-input: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    int keys = 0;
    struct pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0) {
        struct input_event event;
        const ssize_t got = read(fd, &event, sizeof event);
        if (got != (ssize_t)sizeof event) break;
        if (event.type != EV_KEY) continue;
        printf("key %u %d\n", (unsigned)event.code, (int)event.value);
        fflush(stdout);
        ++keys;
    }
    close(fd);
    return keys > 0 ? 0 : 1;
}
