// vm-exec: runs a program with every signal at its default disposition and
// none blocked, optionally as another user, for the virtual-machine checks
// (scripts/vm-test). A background job of a non-interactive shell starts with
// SIGINT and SIGQUIT ignored, and a program that keeps ignored signals
// ignored would never see them: a signal check needs a clean start.
//
//   vm-exec [-g] [-u UID] PROGRAM ARGUMENT...
//
// With -g the program runs in a process group of its own, as a shell's job
// does: the kernel discards a stop signal sent to an orphaned group such as
// the one of the guest's first process. With -u it runs with that user and
// group id and no supplementary groups (no capabilities, no real-time
// priority limit).
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    int first = 1;
    long uid = -1;
    int own_group = 0;
    if (first < argc && strcmp(argv[first], "-g") == 0) {
        own_group = 1;
        ++first;
    }
    if (first + 1 < argc && strcmp(argv[first], "-u") == 0) {
        uid = strtol(argv[first + 1], NULL, 10);
        first += 2;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: vm-exec [-g] [-u UID] PROGRAM ARGUMENT...\n");
        return 127;
    }
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
        signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    if (own_group && setpgid(0, 0) != 0) {
        perror("vm-exec: cannot make a process group");
        return 127;
    }
    if (uid >= 0) {
        if (setgroups(0, NULL) != 0 || setgid((gid_t)uid) != 0 || setuid((uid_t)uid) != 0) {
            perror("vm-exec: cannot change user");
            return 127;
        }
    }
    execvp(argv[first], argv + first);
    perror("vm-exec: cannot run the program");
    return 127;
}
