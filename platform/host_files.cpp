#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/signals.h"

namespace {

const char* const NOT_READ_DEVICE = "is a device, not a file or a pipe";
const char* const NOT_READ_SOCKET = "is a socket, not a file or a pipe";

// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int MAX_LINKS = 40;
// A new file's name keeps at most this much of the target's, so that it stays
// within the longest name a directory takes (255 bytes).
constexpr size_t KEPT_NAME_BYTES = 200;
constexpr int MAX_NAME_TRIES = 100;

void fail(ReadFailure* failure, const char* step, const char* why) {
    if (failure != nullptr) *failure = ReadFailure{step, why};
}

bool can_be_read(mode_t mode, ReadFailure* failure) {
    if (S_ISREG(mode) || S_ISFIFO(mode)) return true;
    fail(failure, "read",
         S_ISDIR(mode)    ? std::strerror(EISDIR)
         : S_ISSOCK(mode) ? NOT_READ_SOCKET
                          : NOT_READ_DEVICE);
    return false;
}

bool set_blocking(int fd) {
    const int status = ::fcntl(fd, F_GETFL);
    return status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != -1;
}

// A stream that is at its end from the start: the read end of a pipe whose
// write end is closed.
std::FILE* empty_stream() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    ::close(ends[1]);
    std::FILE* file = ::fdopen(ends[0], "rb");
    if (file == nullptr) ::close(ends[0]);
    return file;
}

// A FIFO or pipe opened without waiting. Its first read, made without
// waiting too, tells whether a program is writing to it: none means the end
// at once; one that has not written yet is waited for from then on, as any
// reader of a pipe waits.
std::FILE* open_pipe(int fd) {
    unsigned char first = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd, &first, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
        ::close(fd);
        return empty_stream();
    }
    // EAGAIN: a writer, nothing written yet. Any other error is met again by
    // the reader's own reads, as a read error after a successful open.
    std::FILE* file = set_blocking(fd) ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    if (got == 1) std::ungetc(first, file);
    return file;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name that a save replaces: `path`, or the end of the chain of symbolic
// links it starts, which need not exist yet.
bool final_name(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) return false;
            target = current;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = current;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t size = ::readlink(current.c_str(), link, sizeof link);
        if (size < 0) return false;
        if (static_cast<size_t>(size) >= sizeof link || size == 0) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string to(link, static_cast<size_t>(size));
        current = to[0] == '/' ? to : directory_of(current) + to;
    }
    errno = ELOOP;
    return false;
}

// Creates a new, empty file beside `target`, named after it, with the
// permissions a new file gets (0666 less the umask). Returns its descriptor.
int create_beside(const std::string& target, std::string& name) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return -1;
    }
    const std::string stem = directory_of(target) + "." + base.substr(0, KEPT_NAME_BYTES) + "." +
                             std::to_string(static_cast<long>(::getpid())) + "-";
    static unsigned serial = 0;
    for (int tries = 0; tries < MAX_NAME_TRIES; ++tries) {
        name = stem + std::to_string(serial++) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The new files of the saves under way, for a signal that ends the program
// to remove: the old file stays as it was and nothing is left beside it.
// Changed only with the signals held; an empty name is a free place.
constexpr int MAX_UNFINISHED = 4;
char unfinished[MAX_UNFINISHED][PATH_MAX];
int unfinished_count = 0;

void remove_unfinished() {
    for (const char* name : unfinished) {
        if (name[0] != '\0') ::unlink(name);
    }
}

const SignalCleanup unfinished_cleanup = {remove_unfinished, nullptr, nullptr};

// The place `name` is kept at, or -1 when it cannot be (a name past PATH_MAX,
// more saves at once than places: then it stays after such a signal).
int keep_unfinished(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int place = 0; place < MAX_UNFINISHED; ++place) {
        if (unfinished[place][0] != '\0') continue;
        std::memcpy(unfinished[place], name.c_str(), name.size() + 1);
        if (unfinished_count++ == 0) add_signal_cleanup(&unfinished_cleanup);
        return place;
    }
    return -1;
}

void forget_unfinished(int place) {
    if (place < 0) return;
    unfinished[place][0] = '\0';
    if (--unfinished_count == 0) remove_signal_cleanup(&unfinished_cleanup);
}

}  // namespace

std::FILE* open_for_reading(const char* path, ReadFailure* failure) {
    // The kind is known before the open, so that no device is ever opened.
    struct stat info;
    if (::stat(path, &info) != 0) {
        fail(failure, "open", std::strerror(errno));
        return nullptr;
    }
    if (!can_be_read(info.st_mode, failure)) return nullptr;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(failure, "open", std::strerror(errno));
        return nullptr;
    }
    // The file may have been replaced between the look and the open.
    std::FILE* file = nullptr;
    if (::fstat(fd, &info) == 0 && can_be_read(info.st_mode, failure)) {
        if (S_ISFIFO(info.st_mode)) {
            file = open_pipe(fd);
        } else if (set_blocking(fd)) {
            file = ::fdopen(fd, "rb");
            if (file == nullptr) ::close(fd);
        } else {
            ::close(fd);
        }
        if (file == nullptr) fail(failure, "open", std::strerror(errno));
    } else {
        ::close(fd);
    }
    return file;
}

std::FILE* open_standard_input(ReadFailure* failure) {
    struct stat info;
    if (::fstat(STDIN_FILENO, &info) != 0) {
        fail(failure, "open", std::strerror(errno));
        return nullptr;
    }
    if (!can_be_read(info.st_mode, failure)) return nullptr;
    // A copy of the descriptor shares its position, so what is read here is
    // gone from standard input, as with any reader of it; its flags are left
    // alone, as other programs share them.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (file == nullptr) {
        fail(failure, "open", std::strerror(errno));
        if (fd >= 0) ::close(fd);
    }
    return file;
}

bool read_file_start(const char* path, size_t limit, std::vector<uint8_t>& content,
                     ReadFailure& failure) {
    content.clear();
    std::FILE* file = open_for_reading(path, &failure);
    if (file == nullptr) return false;
    uint8_t chunk[65536];
    errno = 0;
    while (content.size() < limit) {
        const size_t wanted = std::min(sizeof chunk, limit - content.size());
        const size_t got = std::fread(chunk, 1, wanted, file);
        content.insert(content.end(), chunk, chunk + got);
        if (got < wanted) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno != 0 ? errno : EIO;
    std::fclose(file);
    if (failed) fail(&failure, "read", std::strerror(error));
    return !failed;
}

int open_descriptor_for_appending(const char* path) {
    const int fd =
        ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (!set_blocking(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* open_for_appending(const char* path) {
    const int fd = open_descriptor_for_appending(path);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "ab");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

FileSave::~FileSave() { abandon(); }

bool FileSave::open(const char* path) {
    abandon();
    // A first look without creating or truncating anything: an existing
    // file must be one that could be opened for writing, as before; a FIFO
    // that nothing reads fails here rather than being waited for.
    const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    bool exists = false;
    if (fd >= 0) {
        if (::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode)) {
            // A device is written directly.
            file_ = set_blocking(fd) ? ::fdopen(fd, "wb") : nullptr;
            if (file_ == nullptr) ::close(fd);
            return file_ != nullptr;
        }
        ::close(fd);
        if (!S_ISREG(info.st_mode)) return false;
        exists = true;
    } else if (errno != ENOENT) {
        return false;
    }

    std::string target;
    if (!final_name(path, target)) return false;
    std::string name;
    // Created and kept for a signal's removal in one step.
    SignalsHeld held;
    const int created = create_beside(target, name);
    if (created < 0) return false;
    unfinished_place_ = keep_unfinished(name);
    if (exists) {
        // The new file takes the old one's owner, where permitted, and mode.
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            static_cast<void>(::fchown(created, info.st_uid, info.st_gid));
        }
        static_cast<void>(::fchmod(created, info.st_mode & 0777));
    }
    file_ = ::fdopen(created, "wb");
    if (file_ == nullptr) {
        ::close(created);
        ::unlink(name.c_str());
        forget_unfinished(unfinished_place_);
        unfinished_place_ = -1;
        return false;
    }
    temporary_ = name;
    target_ = target;
    return true;
}

bool FileSave::finish() {
    if (file_ == nullptr) return false;
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    // On the disk before it takes the name, so that a crash leaves the old
    // file or the whole new one.
    if (!temporary_.empty()) ok = ::fsync(::fileno(file_)) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!temporary_.empty()) {
        // Named or removed, and no longer kept for a signal, in one step.
        SignalsHeld held;
        ok = ok && ::rename(temporary_.c_str(), target_.c_str()) == 0;
        if (!ok) ::unlink(temporary_.c_str());
        temporary_.clear();
        forget_unfinished(unfinished_place_);
        unfinished_place_ = -1;
    }
    return ok;
}

void FileSave::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        SignalsHeld held;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        forget_unfinished(unfinished_place_);
        unfinished_place_ = -1;
    }
}

bool open_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor, which is this one, as those below it
        // are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != fd) {
            const bool moved = ::dup2(opened, fd) == fd;
            ::close(opened);
            if (!moved) return false;
        }
    }
    return true;
}
