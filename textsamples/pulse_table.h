// What one text sample file yields: a carrier and the mark and space
// durations in microseconds.
#pragma once

#include <cstdint>
#include <cstdio>

// Entries of a table, the terminating 0 included: at most 255 durations.
constexpr uint16_t PULSE_TABLE_CAPACITY = 256;

struct PulseTable {
    // Microseconds in file order: mark, space, mark, ... . The entry after
    // the last one read holds 0.
    uint16_t durations[PULSE_TABLE_CAPACITY] = {};
    // Entries read: the index of the terminating 0.
    uint16_t count = 0;
    // Hertz, from the last carrier line that gave a number.
    int32_t carrier = 0;
    // Duration lines past the table's capacity, read and left out.
    uint32_t dropped = 0;
    // Whether any carrier line gave a number.
    bool has_carrier = false;
};

// Told of each duration line that holds no number (an empty line, "0:abc
// uSec"): it stores the value of the last line that had one, 0 before any
// had.
class PulseLineObserver {
public:
    // `line` counts from 1; `text` is the line as read, its LF included;
    // `stored` is false past the table's capacity.
    virtual void repeated(uint32_t line, const char* text, uint16_t value, bool stored) = 0;

protected:
    ~PulseLineObserver() = default;
};

// Reads `file` to its end into `table`, telling `observer` (if any) of each
// duration line without a number. Does not close the file.
void read_pulse_table(std::FILE* file, PulseTable& table, PulseLineObserver* observer = nullptr);
