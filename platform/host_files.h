// The files that users and the environment name, opened by one set of rules
// that never lets the program wait on another program or read without end:
//
// - Reading: a regular file, or a pipe or FIFO. A FIFO that no program is
//   writing to reads as empty at once; one with a writer is read to the
//   writer's end. Directories, sockets and devices are refused without being
//   opened: a device such as /dev/zero or /dev/urandom never ends, and a
//   terminal would wait for typing.
// - Saving a whole file: a regular file (or a name that does not exist yet)
//   is written as a new file beside it and renamed over the name only once
//   everything is written and closed, so that it holds either the old
//   content or the whole new one, never a mixture or a part. A device
//   (/dev/null, /dev/full) is written directly. FIFOs, sockets and
//   directories are never written.
// - Appending (the simulated PC's emitter and trace files): the file is
//   created when missing; a FIFO that nothing reads is refused rather than
//   waited for.
//
// Everything here uses the host's system calls only, so every part of the
// program may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Why a file was not read: the step that failed, "open" (the system refused
// it) or "read" (a read failed, or the rules refuse its kind), and the reason
// in words that follow a file name ("No such file or directory", "is a
// device, not a file or a pipe").
struct ReadFailure {
    const char* step = "";
    const char* why = "";
};

// Opens `path` for reading by the rules above, in binary mode. nullptr when
// it cannot be opened or is refused; `failure` (when given) then says why.
std::FILE* open_for_reading(const char* path, ReadFailure* failure = nullptr);

// Standard input as a stream of its own, by the same rules as a named file:
// a regular file or a pipe is read from where it stands, anything else is
// refused. Closing the stream leaves standard input open. nullptr when it is
// refused or cannot be had; `failure` (when given) then says why.
std::FILE* open_standard_input(ReadFailure* failure = nullptr);

// Reads at most `limit` bytes of `path`, opened by open_for_reading, into
// `content`; never reads further. False, with `failure`, when it cannot be
// opened or a read fails.
bool read_file_start(const char* path, size_t limit, std::vector<uint8_t>& content,
                     ReadFailure& failure);

// Opens `path` for appending in binary mode, creating it when missing, by the
// rules above. nullptr with errno set when it cannot be opened.
std::FILE* open_for_appending(const char* path);
// The same, as a descriptor for write(2): -1 with errno set when it cannot be
// opened.
int open_descriptor_for_appending(const char* path);

// A whole file being saved. open() decides how by the rules above; file() is
// then written; finish() completes it. A save that is never finished, or
// whose writing failed, leaves the old file as it was and removes the new
// one; so does a signal that ends the program during the save.
class FileSave {
public:
    FileSave() = default;
    ~FileSave();
    FileSave(const FileSave&) = delete;
    FileSave& operator=(const FileSave&) = delete;

    // False, with nothing created, when `path` cannot be written: a missing
    // directory, no permission, a FIFO, a socket or a directory.
    bool open(const char* path);
    std::FILE* file() const { return file_; }
    // Writes out and closes the file and, for a regular file, puts it in
    // place of the old one. True only if every byte reached the file and it
    // took the name.
    bool finish();

private:
    void abandon();

    std::FILE* file_ = nullptr;
    std::string temporary_;      // the new file beside the target; empty for a device
    std::string target_;         // the name it takes: the end of any chain of links
    int unfinished_place_ = -1;  // where a signal's clean-up finds temporary_
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the place of a standard stream
// (a dialogue written into a recording, a message into a device). False when
// one is closed and /dev/null cannot be opened.
bool open_missing_standard_streams();
