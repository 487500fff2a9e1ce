#include "irtool/commands/files.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/host_files.h"
#include "platform/numbers.h"

std::string input_name(const std::string& path) {
    return path == "-" ? std::string("standard input") : path;
}

bool load_input(const std::string& path, const Arguments& a, LoadedSignal& loaded, IrError& error,
                bool every_code) {
    try {
        ReadRequest request = a.request();
        request.every_code = every_code;
        if (path == "-") return load_sample_stream(stdin, a.input, request, loaded, error);
        return load_sample_file(path, a.input, request, loaded, error);
    } catch (const std::bad_alloc&) {
        loaded = LoadedSignal{};
        error = IrError{0, "not enough memory to read it"};
        return false;
    }
}

bool load_input_codes(const std::string& path, const Arguments& a, std::vector<LoadedCode>& codes,
                      IrError& error) {
    try {
        std::string content;
        if (path == "-") {
            if (!read_input(stdin, a.input, content, error)) return false;
        } else {
            errno = 0;
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr) {
                error = IrError{0, std::strerror(errno)};
                return false;
            }
            const bool read = read_input(file, a.input, content, error);
            std::fclose(file);
            if (!read) return false;
        }
        return load_codes(content, a.input, a.request(), codes, error);
    } catch (const std::bad_alloc&) {
        codes.clear();
        error = IrError{0, "not enough memory to read it"};
        return false;
    }
}

void report_file_error(const Console& console, const std::string& path, const std::string& why) {
    std::fflush(console.out);  // keep what was printed before in its place
    std::fprintf(console.err, "quivox-ir: %s: %s\n", path.c_str(), why.c_str());
    std::fflush(console.err);
}

void report_file_error(const Console& console, const std::string& path, const IrError& error) {
    // FILE:LINE:, as compilers write it, for editors to go to the line.
    if (error.line > 0) {
        report_file_error(console, path + ":" + std::to_string(error.line), error.what);
    } else {
        report_file_error(console, path, error.what);
    }
}

bool output_failed(std::FILE* out) {
    const bool flush_failed = std::fflush(out) != 0;
    return flush_failed || std::ferror(out) != 0;
}

namespace {

// A stream that passes what is written to it on to `to`, counting it, and
// keeping the reason of a failed write, which the stream's own closing
// does not.
struct CountingSink {
    std::FILE* to;
    uint64_t bytes = 0;
    int error = 0;
};

ssize_t pass_on(void* cookie, const char* data, size_t size) {
    CountingSink& sink = *static_cast<CountingSink*>(cookie);
    const size_t put = std::fwrite(data, 1, size, sink.to);
    sink.bytes += put;
    if (put < size && sink.error == 0) sink.error = errno != 0 ? errno : EIO;
    return static_cast<ssize_t>(put);  // short: a write error
}

}  // namespace

Written write_output(const std::string& output, const Console& console,
                     const std::function<bool(std::FILE*, std::string&)>& write, std::string& why,
                     uint64_t& bytes) {
    bytes = 0;
    const bool to_stdout = output.empty() || output == "-";
    const std::string target = to_stdout ? std::string("standard output") : output;
    FileSave save;
    errno = 0;
    if (!to_stdout && !save.open(output.c_str())) {
        report_file_error(console, target,
                          errno != 0 ? std::strerror(errno) : "not a file or a device");
        return Written::failed;
    }
    CountingSink sink{to_stdout ? console.out : save.file()};
    cookie_io_functions_t passing{};
    passing.write = pass_on;
    std::FILE* counted = fopencookie(&sink, "w", passing);
    if (counted == nullptr) {
        report_file_error(console, target, std::strerror(errno));
        return Written::failed;
    }
    const bool made = write(counted, why);
    errno = 0;
    const bool passed = std::fclose(counted) == 0;
    bytes = sink.bytes;
    if (!made) return Written::refused;  // the new file goes with `save`
    errno = 0;
    const bool out = passed && (to_stdout ? !output_failed(console.out) : save.finish());
    if (!out) {
        const int error = sink.error != 0 ? sink.error : errno != 0 ? errno : EIO;
        report_file_error(console, target, std::strerror(error));
        return Written::failed;
    }
    return Written::whole;
}

int deliver(const std::string& output, const std::string& content, const Console& console) {
    std::string why;
    uint64_t bytes = 0;
    const auto copy = [&](std::FILE* out, std::string&) {
        std::fwrite(content.data(), 1, content.size(), out);
        return true;
    };
    return write_output(output, console, copy, why, bytes) == Written::whole ? 0 : 1;
}

std::tm recording_time(const Console& console) {
    if (console.fixed_time != nullptr) return *console.fixed_time;
    std::tm when{};
    if (console.environment.has_source_date) {
        const std::time_t t = static_cast<std::time_t>(console.environment.source_date_epoch);
        if (gmtime_r(&t, &when) != nullptr) return when;
    }
    const std::time_t now = std::time(nullptr);
    if (localtime_r(&now, &when) == nullptr) {
        when = std::tm{};
        when.tm_mday = 1;
        when.tm_year = 70;
    }
    return when;
}
