/*
 * Turns the runs of events that record() counts into text lines and appends them to the trace
 * file. write_run formats a finished run into buffer_, and write_out empties that buffer on a
 * flush or when the next line might not fit. open must come first, since it sizes the buffer.
 * After the first failed write, gathered text is dropped.
 */
#include "platform/port_trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host_files.h"

namespace sim {

namespace {

// Appends `text` to `line` at `length`; async-signal-safe.
void append_text(char* line, size_t& length, const char* text) {
    while (*text != '\0') line[length++] = *text++;
}

// Digits come out lowest first and are copied in reverse; min_digits pads with zeros, so 5 with 2
// gives "05".
void append_hex(char* line, size_t& length, unsigned value, int min_digits) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 || count < min_digits);
    while (count > 0) line[length++] = digits[--count];
}

void append_decimal(char* line, size_t& length, uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) line[length++] = digits[--count];
}

}  // namespace

bool Trace::open(const std::string& path) {
    fd_ = open_descriptor_for_appending(path.c_str());
    if (fd_ < 0) return false;
    path_ = path;
    // Full size from the start, so that write_run never allocates, which a signal handler must not
    // do.
    buffer_.resize(TRACE_BUFFER_BYTES);
    used_ = 0;
    run_ = 0;
    failed_ = false;
    return true;
}

void Trace::flush(bool in_handler) {
    if (fd_ < 0) return;
    // The run ends here: the same event recorded afterwards starts a new line.
    write_run(in_handler);
    run_ = 0;
    write_out(in_handler);
}

void Trace::close() {
    if (fd_ < 0) return;
    flush(false);
    ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
}

void Trace::write_run(bool in_handler) {
    if (run_ == 0) return;
    if (buffer_.size() - used_ < LONGEST_LINE) write_out(in_handler);
    // Unpacks what record() packed: 0x0303790f is kind 3, port 0x379 and value 0x0f, written as
    // "in 0x379 0x0f".
    const uint32_t kind = event_ >> 24;
    char* line = buffer_.data() + used_;
    size_t length = 0;
    switch (kind) {
        case mask: append_text(line, length, "mask"); break;
        case unmask: append_text(line, length, "unmask"); break;
        default:
            append_text(line, length, kind == in ? "in 0x" : "out 0x");
            append_hex(line, length, (event_ >> 8) & 0xFFFF, 1);
            append_text(line, length, " 0x");
            append_hex(line, length, event_ & 0xFF, 2);
            break;
    }
    if (run_ > 1) {
        append_text(line, length, " *");
        append_decimal(line, length, run_);
    }
    line[length++] = '\n';
    used_ += length;
}

void Trace::write_out(bool in_handler) {
    size_t done = 0;
    while (done < used_ && !failed_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            failed_ = true;
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            report_failure(n < 0 ? errno : ENOSPC, in_handler);
        }
    }
    // Reset after a failure too, so that write_run still has room for its next line.
    used_ = 0;
}

void Trace::report_failure(int error, bool in_handler) {
    // The code that a handler interrupts may still need its errno.
    const int saved_errno = errno;
    if (!in_handler) std::fflush(stdout);  // what the flow printed comes first
    const char* reason = strerrordesc_np(error);
    char message[512];
    size_t length = 0;
    append_text(message, length, "quivox: cannot write the trace file \"");
    // Keeps 64 bytes for the text after the path; a longer path is cut.
    const size_t room = sizeof message - length - 64;
    const size_t path_length = path_.size() < room ? path_.size() : room;
    std::memcpy(message + length, path_.data(), path_length);
    length += path_length;
    append_text(message, length, "\": ");
    for (const char* p = reason != nullptr ? reason : "error";
         *p != '\0' && length < sizeof message - 1; ++p) {
        message[length++] = *p;
    }
    message[length++] = '\n';
    const ssize_t ignored = ::write(2, message, length);
    (void)ignored;
    errno = saved_errno;
}

}  // namespace sim
