/*
 * Gives a test a uniquely named directory under the system's temporary path, and reads, writes and
 * compares files as raw bytes. The byte-vector helpers go through the string ones, which open
 * their streams in binary mode.
 */
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quivox-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code to fill, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    const std::string content = read_file(path);
    return std::vector<uint8_t>(content.begin(), content.end());
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& content) {
    write_file(path, std::string(content.begin(), content.end()));
}

namespace {
std::string window(const std::string& s, size_t at) {
    // Held at 0 because the offset is unsigned: offset 5 starts at byte 0, offset 40 shows bytes
    // 24 to 55.
    const size_t from = at >= 16 ? at - 16 : 0;
    std::ostringstream out;
    for (size_t i = from; i < s.size() && i < at + 16; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(s[i]));
        out << (i == at ? "[" : "") << hex << (i == at ? "]" : "") << ' ';
    }
    return out.str();
}
}  // namespace

std::string first_difference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // Both ends must be reached: "ab" against "abc" stops at 2 and is reported as a difference
    // there.
    if (at == expected.size() && at == actual.size()) return "identical";
    std::ostringstream out;
    out << "first difference at byte " << at << " (expected " << expected.size()
        << " bytes, got " << actual.size() << ")\n  expected: " << window(expected, at)
        << "\n  actual:   " << window(actual, at);
    return out.str();
}
