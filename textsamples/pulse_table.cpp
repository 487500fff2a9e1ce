#include "textsamples/pulse_table.h"

#include <algorithm>
#include <cstring>

#include "sampling/decimal.h"
#include "textsamples/text_file.h"

namespace {

// Index of the first white-space character of `line`, or of its end.
size_t end_of_first_word(const char* line) {
    size_t at = 0;
    while (line[at] != '\0' && !is_decimal_space(static_cast<unsigned char>(line[at]))) ++at;
    return at;
}

// The microseconds of a duration line's number. 0 to 4294967295 are kept
// whole. A negative number, or one past 32 bits, keeps its low 16 bits (of
// its two's complement, for a negative one), as such lines have always been
// read: -1 gives 65535, -70000 gives 61072, 4294967296 gives 0 (which ends
// the table on playback), 4295037296 gives 4464.
uint32_t duration_of(const DecimalNumber& number) {
    if (number.saturated >= 0 && number.saturated <= INT64_C(0xFFFFFFFF)) {
        return static_cast<uint32_t>(number.saturated);
    }
    return static_cast<uint32_t>(number.low_bits & 0xFFFFu);
}

// Every duration line adds its entry here: past MAX_PULSE_DURATIONS it is
// counted and left out.
void add_duration(PulseTable& table, uint32_t us) {
    std::vector<uint32_t>& durations = table.durations;
    if (durations.size() < MAX_PULSE_DURATIONS) {
        // Grown no further than the table's bound and its closing 0, so that
        // a full table takes 1 MiB, not the 2 MiB of one more doubling.
        if (durations.size() == durations.capacity()) {
            durations.reserve(
                std::min<size_t>(2 * durations.capacity() + 1, MAX_PULSE_DURATIONS + 1));
        }
        durations.push_back(us);
    } else {
        ++table.dropped;
    }
}

// After the last line: the count, and the 0 that ends the table.
void end_table(PulseTable& table) {
    table.count = static_cast<uint32_t>(table.durations.size());
    table.durations.push_back(0);
}

}  // namespace

void read_pulse_table(std::FILE* file, PulseTable& table, PulseLineObserver* observer) {
    table.durations.clear();
    table.count = 0;
    table.dropped = 0;
    // What a duration line without a number stores: the value of the last
    // one that had a number, 0 before any had (0 ends the table on playback).
    uint32_t last_value = 0;

    TextReader reader(file);
    char line[TEXT_CHUNK_CHARS + 1];
    size_t size = 0;
    uint32_t line_number = 1;  // of the chunk read; a long line comes in several
    for (; (size = reader.next_chunk(line)) != 0; line_number += line[size - 1] == '\n') {
        if (line[0] == '#') continue;
        if (std::strncmp(line, "CARRIER", 7) == 0) {
            // The number after the first word: "CARRIERS 38000" counts, while
            // "CARRIER38000" has its digits in the first word.
            const DecimalNumber number = parse_decimal(line, end_of_first_word(line));
            if (number.found) {
                table.carrier = saturate_to_int32(number.saturated);
                table.has_carrier = true;
            }
            continue;
        }
        // A duration line. Its first two characters are skipped whatever they
        // are (the level digit and the colon in files this program writes):
        // the kind of an entry follows from its place alone, and stored files
        // rely on that reading.
        const size_t skipped = size < 2 ? size : 2;
        const DecimalNumber number = parse_decimal(line, skipped);
        if (number.found) {
            last_value = duration_of(number);
        } else if (observer != nullptr) {
            observer->repeated(line_number, line, last_value,
                               table.durations.size() < MAX_PULSE_DURATIONS);
        }
        add_duration(table, last_value);
    }
    end_table(table);
}

PulseTable pulse_table_of(const std::vector<uint32_t>& durations_us) {
    PulseTable table;
    table.durations.clear();
    table.durations.reserve(std::min<size_t>(durations_us.size(), MAX_PULSE_DURATIONS) + 1);
    for (const uint32_t us : durations_us) add_duration(table, us);
    end_table(table);
    return table;
}

std::vector<uint32_t> played_durations(const PulseTable& table) {
    uint32_t played = 0;
    while (played < table.count && table.durations[played] != 0) ++played;
    return std::vector<uint32_t>(table.durations.begin(), table.durations.begin() + played);
}
