#include "platform/signals.h"

#include <errno.h>
#include <pthread.h>

#include <cstdint>

namespace {

constexpr int STOPPING_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,   SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT, SIGTRAP,
    SIGABRT, SIGILL,   SIGFPE,  SIGSEGV, SIGBUS,
};
constexpr int MAX_SIGNAL = 65;  // past SIGRTMAX
constexpr int MAX_CLEANUPS = 4;

bool is_stopping(int signal_number) {
    for (const int s : STOPPING_SIGNALS) {
        if (s == signal_number) return true;
    }
    return false;
}

// Calls f(signal) for every signal handled here.
template <typename F>
void for_each_handled(F f) {
    for (const int s : ENDING_SIGNALS) f(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < MAX_SIGNAL; ++s) f(s);
    for (const int s : STOPPING_SIGNALS) f(s);
}

// Changed only with every handled signal held, so the handler sees either
// the old list or the new one.
const SignalCleanup* cleanups[MAX_CLEANUPS] = {};
int cleanup_count = 0;
bool installed[MAX_SIGNAL] = {};
struct sigaction saved_actions[MAX_SIGNAL];

// The mask outside the masked span in force, if any.
bool in_span = false;
sigset_t outside_span;

// Room for the handler when the stack itself has overflowed.
alignas(16) char alternate_stack[1 << 16];

void set_action(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);  // no other handler runs inside it
    action.sa_flags = SA_ONSTACK | SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

void unblock(int signal_number) {
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
}

// The signal's own default action, now: it is pending as soon as raised and
// delivered as soon as unblocked.
void take_default_action(int signal_number) {
    set_action(signal_number, SIG_DFL);
    raise(signal_number);
    unblock(signal_number);
}

void on_signal(int signal_number);

void on_stop(int signal_number) {
    for (int i = 0; i < cleanup_count; ++i) {
        if (cleanups[i]->at_stop != nullptr) cleanups[i]->at_stop();
    }
    take_default_action(signal_number);
    // Continued (or never stopped, in an orphaned process group).
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    set_action(signal_number, on_signal);
    for (int i = 0; i < cleanup_count; ++i) {
        if (cleanups[i]->at_continue != nullptr) cleanups[i]->at_continue();
    }
}

void on_signal(int signal_number) {
    const int saved_errno = errno;
    if (is_stopping(signal_number)) {
        on_stop(signal_number);
        errno = saved_errno;
        return;
    }
    // A second signal after the first one's clean-up changes nothing more.
    static volatile sig_atomic_t ending = 0;
    if (ending == 0) {
        ending = 1;
        for (int i = 0; i < cleanup_count; ++i) cleanups[i]->at_end();
    }
    take_default_action(signal_number);
    errno = saved_errno;
}

void install_handlers() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t ours{};
        ours.ss_sp = alternate_stack;
        ours.ss_size = sizeof alternate_stack;
        sigaltstack(&ours, nullptr);
    }
    for_each_handled([](int s) {
        struct sigaction current_action {};
        if (sigaction(s, nullptr, &current_action) != 0) return;
        // Ignored (nohup, a background job) or taken by someone else, such
        // as a sanitizer: left as it is.
        if ((current_action.sa_flags & SA_SIGINFO) != 0 || current_action.sa_handler != SIG_DFL) {
            return;
        }
        saved_actions[s] = current_action;
        installed[s] = true;
        set_action(s, on_signal);
    });
}

void restore_handlers() {
    for_each_handled([](int s) {
        if (!installed[s]) return;
        sigaction(s, &saved_actions[s], nullptr);
        installed[s] = false;
    });
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for_each_handled([&set](int s) { sigaddset(&set, s); });
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void add_signal_cleanup(const SignalCleanup* cleanup) {
    SignalsHeld held;
    for (int i = 0; i < cleanup_count; ++i) {
        if (cleanups[i] == cleanup) return;
    }
    if (cleanup_count == MAX_CLEANUPS) return;
    if (cleanup_count == 0) install_handlers();
    cleanups[cleanup_count++] = cleanup;
}

void remove_signal_cleanup(const SignalCleanup* cleanup) {
    SignalsHeld held;
    for (int i = 0; i < cleanup_count; ++i) {
        if (cleanups[i] != cleanup) continue;
        for (int j = i + 1; j < cleanup_count; ++j) cleanups[j - 1] = cleanups[j];
        cleanups[--cleanup_count] = nullptr;
        if (cleanup_count == 0) restore_handlers();
        return;
    }
}

void block_signals_for_span(sigset_t& saved) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    outside_span = saved;
    in_span = true;
}

void unblock_signals_after_span(const sigset_t& saved) {
    in_span = false;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

bool ending_signal_pending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    sigset_t outside;
    if (in_span) {
        outside = outside_span;
    } else if (pthread_sigmask(SIG_SETMASK, nullptr, &outside) != 0) {
        return false;
    }
    bool ends = false;
    auto check = [&](int s) {
        if (ends || sigismember(&pending, s) != 1 || sigismember(&outside, s) == 1) return;
        struct sigaction action {};
        ends = sigaction(s, nullptr, &action) == 0 &&
               ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_IGN);
    };
    for (const int s : ENDING_SIGNALS) check(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < MAX_SIGNAL; ++s) check(s);
    return ends;
}
