#include "textsamples/pulse_table.h"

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

}  // namespace

void read_pulse_table(std::FILE* file, PulseTable& table, PulseLineObserver* observer) {
    table.count = 0;
    table.dropped = 0;
    // What a duration line without a number stores: the value of the last
    // one that had a number, 0 before any had (0 ends the table on playback).
    uint16_t last_value = 0;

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
            // Deliberately the low 16 bits: -1 gives 65535, 70000 gives 4464.
            last_value = static_cast<uint16_t>(number.low_bits & 0xFFFFu);
        } else if (observer != nullptr) {
            observer->repeated(line_number, line, last_value,
                               table.count < PULSE_TABLE_CAPACITY - 1);
        }
        if (table.count < PULSE_TABLE_CAPACITY - 1) {
            table.durations[table.count++] = last_value;
        } else {
            ++table.dropped;
        }
    }
    table.durations[table.count] = 0;
}
