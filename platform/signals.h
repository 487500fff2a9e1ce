// The signals that end or stop the process, and what the platform does
// before they take effect: every backend registers its clean-up here (ports
// left at rest, files completed), and so does a save under way (its new file
// removed), and one handler runs them all.
//
// Handled, when their disposition is the default one at the first
// registration (a signal the user chose to ignore stays ignored):
// - those that end the process: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
//   SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGIO,
//   SIGPWR, SIGSTKFLT, SIGTRAP, SIGABRT, SIGILL, SIGFPE, SIGSEGV, SIGBUS and
//   the real-time signals. The handler runs every `at_end`, then the signal
//   takes its default action.
// - those that stop it: SIGTSTP, SIGTTIN, SIGTTOU. The handler runs every
//   `at_stop`, the process stops, and once continued the handler runs every
//   `at_continue` and the program goes on.
// Not handled: SIGKILL and SIGSTOP (they cannot be), SIGXFSZ (the program
// ignores it, so that a write fails instead), and the signals whose default
// is to be ignored or to continue.
#pragma once

#include <signal.h>

// One part's clean-up. Each action runs inside a signal handler, with every
// other signal blocked, so it must be async-signal-safe: system calls and
// plain memory only, no allocation, no stdio.
struct SignalCleanup {
    void (*at_end)();       // the process is about to end
    void (*at_stop)();      // it is about to stop; nullptr: nothing to do
    void (*at_continue)();  // it continues after that stop; nullptr: nothing
};

// Adds `cleanup` (kept by address; at most a few at once). The first
// registration installs the handlers.
void add_signal_cleanup(const SignalCleanup* cleanup);
// Removes it; the last removal puts back the dispositions found at the first
// registration.
void remove_signal_cleanup(const SignalCleanup* cleanup);

// Keeps every handled signal pending while it lives, so that no clean-up
// meets a change half done. Nests.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// A masked span blocks every signal; `saved` gets the mask to put back at
// its end, which lets the span's signals through.
void block_signals_for_span(sigset_t& saved);
void unblock_signals_after_span(const sigset_t& saved);

// True while a signal is pending that will end the process once the span
// ends: one of those above, not blocked outside the span (a signal that the
// program's parent left blocked is not counted), whose disposition is not to
// ignore it. One system call, more only when something is pending.
bool ending_signal_pending();
