#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace {

std::vector<std::string> child_environment(const ProgramOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "QUIVOX_", 7) == 0) continue;
        // A variable the test sets replaces the one inherited, not a second
        // entry behind it that getenv would never reach.
        bool replaced = false;
        for (const auto& option : options.env) {
            const std::string& name = option.first;
            replaced = replaced || (std::strncmp(*entry, name.c_str(), name.size()) == 0 &&
                                    (*entry)[name.size()] == '=');
        }
        if (!replaced) env.emplace_back(*entry);
    }
    for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
    return env;
}

// What a shell started from a terminal gives a program, whatever the test
// runner's own dispositions and mask are.
void default_signals() {
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ProgramRun run_program(const ProgramOptions& options) {
    ProgramRun run;
    std::string binary = options.binary.empty() ? QUIVOX_BINARY : options.binary;
    std::vector<std::string> args{options.program_name};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = child_environment(options);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        run.err = "pipe failed";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        default_signals();
        if (options.new_session && setsid() < 0) _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);

    size_t written = 0;
    int in_fd = in_pipe[1];
    const bool signal_wanted = options.signal.signal_number != 0;
    std::chrono::steady_clock::time_point signal_time;
    if (options.input.empty() && !signal_wanted) {
        close(in_fd);
        in_fd = -1;
    } else {
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    char chunk[65536];
    while (out_fd >= 0 || err_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // Standard input kept open for a signal, with nothing left to write,
        // is not polled.
        const int in_poll = written < options.input.size() ? in_fd : -1;
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_poll, POLLOUT, 0}};
        if (poll(fds, 3, static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(chunk, static_cast<size_t>(n));
                if (i == 0 && signal_wanted && !run.signal_sent &&
                    occurrences(run.out, options.signal.after_output) >=
                        static_cast<size_t>(options.signal.occurrence)) {
                    if (options.signal.delay_ms > 0) usleep(1000u * options.signal.delay_ms);
                    if (options.before_signal) options.before_signal();
                    signal_time = std::chrono::steady_clock::now();
                    kill(pid, options.signal.signal_number);
                    run.signal_sent = true;
                    if (in_fd >= 0) close(in_fd);
                    in_fd = -1;
                }
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                (i == 0 ? out_fd : err_fd) = -1;
            }
        }
        if (in_poll >= 0 && in_fd >= 0 && fds[2].revents != 0) {
            const ssize_t n =
                write(in_fd, options.input.data() + written, options.input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) written = options.input.size();
            if (written == options.input.size() && !(signal_wanted && !run.signal_sent)) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    for (int fd : {in_fd, out_fd, err_fd}) {
        if (fd >= 0) close(fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (run.signal_sent) {
        run.signal_to_end_ms = std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now() - signal_time)
                                   .count();
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.exit_status = 128 + WTERMSIG(status);
    return run;
}

ProgramRun run_quivox_ir(const std::string& binary, const std::string& cwd,
                         std::vector<std::string> args, const std::string& input,
                         std::vector<std::pair<std::string, std::string>> env) {
    ProgramOptions options;
    options.binary = binary;
    options.program_name = "quivox-ir";
    options.cwd = cwd;
    options.args = std::move(args);
    options.input = input;
    options.env = std::move(env);
    return run_program(options);
}

ProgramRun run_tool(const std::string& binary, std::vector<std::string> args,
                    const std::string& cwd, std::vector<std::pair<std::string, std::string>> env) {
    ProgramOptions options;
    options.binary = binary;
    options.program_name = binary.substr(binary.rfind('/') + 1);
    options.cwd = cwd;
    options.args = std::move(args);
    options.env = std::move(env);
    return run_program(options);
}
