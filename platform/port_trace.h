// The simulated PC's trace file: every port access and every masking, run
// by run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Bytes of the trace gathered before they go to the file.
constexpr size_t TRACE_BUFFER_BYTES = 1 << 20;

// The run-length compressed trace: an event is written when the next one
// differs from it, with the length of its run. Lines gather in a buffer of
// our own and reach the file by write(2), so that the handler of a signal
// that ends the program can complete the file exactly as an exit does: the
// simulated PC records events only with those signals held (inside a masked
// span they are blocked anyway), so the handler always finds whole lines
// and the run in progress.
class Trace {
public:
    bool open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }

    enum Kind : uint32_t { mask = 1, unmask = 2, in = 3, out = 4 };
    void record(Kind kind, uint16_t port, uint8_t value) {
        const uint32_t event =
            (static_cast<uint32_t>(kind) << 24) | (static_cast<uint32_t>(port) << 8) | value;
        if (run_ != 0 && event == event_) {
            ++run_;
            return;
        }
        write_run(false);
        event_ = event;
        run_ = 1;
    }

    // Writes the run in progress and everything gathered to the file. Only
    // system calls: the handler of a signal calls it too (`in_handler`,
    // where a failure is reported without stdio).
    void flush(bool in_handler);

    void close();

private:
    static constexpr size_t LONGEST_LINE = 48;  // "out 0xffff 0xff *18446744073709551615\n"

    void write_run(bool in_handler);

    // After a failure the trace is reported once, as the emitter file is,
    // and ends there: a file with a hole would mislead.
    void write_out(bool in_handler);

    void report_failure(int error, bool in_handler);

    int fd_ = -1;
    std::string path_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
    uint32_t event_ = 0;
    uint64_t run_ = 0;  // 0: no event pending
};

}  // namespace sim
