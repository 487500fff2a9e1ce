#include "irtool/commands/files.h"

#include <new>

#include "platform/numbers.h"

std::string input_name(const std::string& path) {
    return path == "-" ? std::string("standard input") : path;
}

bool load_input(const std::string& path, const Arguments& a, LoadedSignal& loaded, IrError& error) {
    try {
        if (path == "-") return load_sample_stream(stdin, a.input, a.request(), loaded, error);
        return load_sample_file(path, a.input, a.request(), loaded, error);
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
    report_file_error(console, path, error.text());
}

bool output_failed(std::FILE* out) {
    const bool flush_failed = std::fflush(out) != 0;
    return flush_failed || std::ferror(out) != 0;
}

int deliver(const std::string& output, const std::string& content, const Console& console) {
    if (output.empty() || output == "-") {
        std::fwrite(content.data(), 1, content.size(), console.out);
        if (output_failed(console.out)) {
            report_file_error(console, "standard output", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    errno = 0;
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr) {
        report_file_error(console, output, std::strerror(errno));
        return 1;
    }
    const bool whole = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int saved_errno = errno;
    if (std::fclose(file) != 0 || !whole) {
        report_file_error(console, output, std::strerror(whole ? errno : saved_errno));
        return 1;
    }
    return 0;
}

std::tm recording_time(const Console& console) {
    if (console.fixed_time != nullptr) return *console.fixed_time;
    std::tm when{};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    long long seconds = 0;
    if (epoch != nullptr && parse_whole(epoch, seconds)) {
        const std::time_t t = static_cast<std::time_t>(seconds);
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
