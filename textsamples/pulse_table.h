// What one text sample file yields: a carrier and the mark and space
// durations in microseconds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The most durations one table keeps; further duration lines are counted
// and left out. The longest recording, a capture of 29999 bytes, writes at
// most 239,993 duration lines (every run is at least one sample), so every
// file the program records fits, at 4 bytes a duration (1 MiB); a file of
// millions of lines cannot take memory without end.
constexpr uint32_t MAX_PULSE_DURATIONS = 262144;

struct PulseTable {
    // Microseconds in file order: mark, space, mark, ... , then one 0 that
    // ends the table: count + 1 entries.
    std::vector<uint32_t> durations = std::vector<uint32_t>(1, 0);
    // Entries read: the index of the terminating 0.
    uint32_t count = 0;
    // Hertz, from the last carrier line that gave a number.
    int32_t carrier = 0;
    // Duration lines past MAX_PULSE_DURATIONS, read and left out.
    uint64_t dropped = 0;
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
    virtual void repeated(uint32_t line, const char* text, uint32_t value, bool stored) = 0;

protected:
    ~PulseLineObserver() = default;
};

// Reads `file` to its end into `table`, telling `observer` (if any) of each
// duration line without a number. Does not close the file.
void read_pulse_table(std::FILE* file, PulseTable& table, PulseLineObserver* observer = nullptr);

// The table the reader makes of a file whose duration lines hold
// `durations_us`, in order: a duration line as the program writes it
// ("1:N uSec", whatever N) reads back as N, and a carrier or comment line
// adds none. What quivox would play of a signal, without writing it out and
// reading it back.
PulseTable pulse_table_of(const std::vector<uint32_t>& durations_us);

// The durations playback takes from `table`: its entries up to, not
// including, the first 0.
std::vector<uint32_t> played_durations(const PulseTable& table);
