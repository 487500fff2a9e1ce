// Small fixtures for the text sample tests: files from strings, streams that
// collect what a writer wrote, standard input from a string, and the bytes a
// transmission sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/recording_platform.h"
#include "tests/support/temp_dir.h"

// A stream that reads `content`, as a file of those bytes would.
class StringFile {
public:
    explicit StringFile(const std::string& content) : content_(content) {
        file_ = content_.empty() ? std::fopen("/dev/null", "rb")
                                 : fmemopen(&content_[0], content_.size(), "rb");
    }
    ~StringFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    StringFile(const StringFile&) = delete;
    StringFile& operator=(const StringFile&) = delete;

    std::FILE* get() const { return file_; }

private:
    std::string content_;
    std::FILE* file_;
};

// A stream that collects everything written to it.
class CollectingFile {
public:
    CollectingFile() : file_(open_memstream(&data_, &size_)) {}
    ~CollectingFile() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(data_);
    }
    CollectingFile(const CollectingFile&) = delete;
    CollectingFile& operator=(const CollectingFile&) = delete;

    std::FILE* get() const { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// Makes `input` the whole of standard input, then end of input.
inline void set_standard_input(const TempDir& dir, const std::string& input) {
    const std::string path = dir.file("stdin.txt");
    write_file(path, input);
    ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
}

// Receiver levels for a capture that sees `bytes` (then dark) in its window:
// one dark read, the first light that ends the wait, then the samples.
inline std::vector<bool> receiver_levels_for(const std::vector<uint8_t>& bytes) {
    std::vector<bool> levels{false, true};
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) levels.push_back(((byte >> bit) & 1) != 0);
    }
    return levels;
}

// The bytes a transmission sent to the data register `port`: its writes of
// 0 and 1, 8 to a byte, earliest in bit 7. The write of 0 that darkens the
// emitter after the transmission is left out.
inline std::vector<uint8_t> sent_bytes(const RecordingPlatform& platform, uint16_t port) {
    const std::vector<uint8_t> writes = platform.writes_to(port);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 8 <= writes.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t bit = 0; bit < 8; ++bit) {
            if (writes[i + bit] & 1) byte = static_cast<uint8_t>(byte | (0x80 >> bit));
        }
        bytes.push_back(byte);
    }
    return bytes;
}

// Where two byte runs first differ, with a small window around it.
inline std::string first_difference_of(const std::vector<uint8_t>& expected,
                                       const std::vector<uint8_t>& actual) {
    return first_difference(std::string(expected.begin(), expected.end()),
                            std::string(actual.begin(), actual.end()));
}
