// What the fuzz targets share: a private working directory, memory-backed
// streams, the speed that an input carries, and the check that ends a run as
// a crash the fuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Ends the process with a report on standard error unless `holds`; the
// fuzzer keeps the input that got here.
void fuzz_check(bool holds, const char* what);

// A fresh directory, made once per process and removed at exit.
const std::string& work_dir();

// Works inside work_dir() while it lives, and goes back to the directory it
// came from afterwards, so that the fuzzer's own relative paths (corpus,
// artifacts) keep their meaning between runs.
class InWorkDir {
public:
    InWorkDir();
    ~InWorkDir();
    InWorkDir(const InWorkDir&) = delete;
    InWorkDir& operator=(const InWorkDir&) = delete;

private:
    int previous_;  // a descriptor of the directory to go back to
};
// Removes everything inside the working directory.
void clear_work_dir();
void write_work_file(const std::string& name, const void* data, size_t size);

// Standard output goes to /dev/null: the targets check behaviour, not text,
// and the fuzzer's own report is on standard error.
void silence_stdout();

// A speed figure drawn from the input: its first four bytes, little-endian,
// taken as a signed 32-bit value (0, negative and extreme figures included),
// removed from the input. An input shorter than four bytes is used whole at
// the default speed.
int32_t take_speed(const uint8_t*& data, size_t& size);

// A stream that reads `size` bytes of a copy of `data`, as a file of those
// bytes would; an empty input reads as an empty file.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::FILE* get() const { return file_; }

private:
    std::string bytes_;
    std::FILE* file_;
};
