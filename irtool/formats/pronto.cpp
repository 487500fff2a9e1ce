#include "irtool/formats/pronto.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "irtool/formats/exchange_text.h"

namespace {

// A first word of a Pronto code's type (learned 0000 and 0100, RC5 5000,
// RC5x 5001, RC6 6000, RC6A 6001), then three more words of four
// hexadecimal digits (frequency, the two counts); a damaged word further on
// is left for the reader to name. Only the first words are read here: four
// words of four decimal digits that open otherwise are mode2 -m's columns.
bool recognise_pronto(std::string_view text) {
    static const uint16_t TYPES[] = {0x0000, 0x0100, 0x5000, 0x5001, 0x6000, 0x6001};
    LineReader lines(text, true);
    std::string_view word;
    size_t leading_hex = 0;
    while (leading_hex < 4 && lines.next()) {
        bool hex = true;
        while (hex && leading_hex < 4 && lines.word(word)) {
            uint16_t value;
            hex = hex_word(word, value);
            if (hex && leading_hex == 0) {
                hex = std::find(std::begin(TYPES), std::end(TYPES), value) != std::end(TYPES);
            }
            leading_hex += hex;
        }
        if (!hex) break;
    }
    return leading_hex >= 4;
}

uint32_t periods_to_us(uint32_t periods, uint16_t word) {
    return static_cast<uint32_t>(
        std::llround(static_cast<long double>(periods) * word * PRONTO_CLOCK_US));
}

bool read_pronto(std::string_view content, const ReadRequest&, LoadedSignal& out, IrError& error) {
    struct Word {
        uint16_t value;
        std::string_view text;
        size_t line;
    };
    std::vector<Word> words;
    size_t last_line = 0;
    // Pronto has no comments: a # is part of its word.
    LineReader lines(content, false);
    std::string_view text;
    while (lines.next()) {
        last_line = lines.number();
        while (lines.word(text)) {
            uint16_t value = 0;
            if (!hex_word(text, value)) {
                return fail(
                    error, last_line,
                    "'" + escape_controls(text) + "' is not a word of four hexadecimal digits");
            }
            words.push_back({value, text, last_line});
        }
    }
    if (words.size() < 4) {
        return fail(error, last_line,
                    "a Pronto code needs at least 4 words (type, frequency, two counts), not " +
                        std::to_string(words.size()));
    }
    if (words[0].value != 0) {
        return fail(
            error, words[0].line,
            "type " + std::string(words[0].text) + ": only learned codes, type 0000, are read");
    }
    const uint16_t frequency = words[1].value;
    if (frequency == 0) return fail(error, words[1].line, "frequency word 0000");
    const size_t once = words[2].value;
    const size_t repeat = words[3].value;
    const size_t announced = 4 + 2 * (once + repeat);
    if (words.size() != announced) {
        return fail(error, words.back().line,
                    std::to_string(once) + " + " + std::to_string(repeat) +
                        " burst pairs announce " + std::to_string(announced) +
                        " words, the code has " + std::to_string(words.size()));
    }
    if (once + repeat == 0) return fail(error, words[3].line, "no burst pairs");
    if (repeat > 0) {
        out.notes.push_back(once > 0 ? "the repeat sequence taken once, after the once-sequence"
                                     : "the repeat sequence taken once");
    }
    out.signal.carrier_hz = pronto_carrier_hz(frequency);
    out.has_carrier = true;
    RunBuilder runs;
    // The space that closes the code is the gap after it, not part of the
    // signal.
    for (size_t i = 4; i + 1 < words.size(); ++i) {
        runs.add(i % 2 == 0 ? 1 : 0, periods_to_us(words[i].value, frequency));
    }
    return runs.finish(out, error);
}

// The durations of `signal` in whole carrier periods of `word`, mark and
// space in pairs, closed by a space when the signal ends on a mark.
bool pronto_pairs(const IrSignal& signal, uint16_t word, std::vector<uint16_t>& periods,
                  std::string& why) {
    const long double period_us = word * PRONTO_CLOCK_US;
    for (uint32_t us : signal.durations_us) {
        const long long n = std::llround(us / period_us);
        if (n > 0xFFFF) {
            why = "a duration of " + std::to_string(us) + " us is more than 0xFFFF carrier periods";
            return false;
        }
        periods.push_back(static_cast<uint16_t>(n));
    }
    if (periods.size() % 2 == 1) {
        const long long n = std::llround(PRONTO_CLOSING_SPACE_US / period_us);
        periods.push_back(static_cast<uint16_t>(std::min<long long>(n, 0xFFFF)));
    }
    if (periods.size() / 2 > 0xFFFF) {
        why = "more than 0xFFFF burst pairs";
        return false;
    }
    return true;
}

bool write_pronto(const IrSignal& signal, const WriteOptions&, std::FILE* out, std::string& why) {
    const uint16_t word = pronto_frequency_word(signal.carrier_hz);
    if (word == 0) {
        why = "a carrier of " + std::to_string(signal.carrier_hz) +
              " Hz has no Pronto frequency word (64 Hz to 8 MHz)";
        return false;
    }
    std::vector<uint16_t> periods;
    if (!pronto_pairs(signal, word, periods, why)) return false;
    std::fprintf(out, "0000 %04X %04X 0000", unsigned(word), unsigned(periods.size() / 2));
    for (uint16_t n : periods) std::fprintf(out, " %04X", unsigned(n));
    std::fputs("\n", out);
    return true;
}

}  // namespace

uint16_t pronto_frequency_word(uint32_t carrier_hz) {
    if (carrier_hz == 0) return 0;
    const long long word = std::llround(1000000.0L / (carrier_hz * PRONTO_CLOCK_US));
    return word >= 1 && word <= 0xFFFF ? static_cast<uint16_t>(word) : 0;
}

uint32_t pronto_carrier_hz(uint16_t word) {
    if (word == 0) return 0;
    return static_cast<uint32_t>(std::llround(1000000.0L / (word * PRONTO_CLOCK_US)));
}

extern const SignalFormat PRONTO_FORMAT = {
    "pronto",           // name
    "Pronto Hex code",  // title
    "Pronto Hex",       // help
    "pronto",           // extension
    recognise_pronto,
    20,  // rank: after lircd.conf
    read_pronto,
    write_pronto,
    nullptr,  // remote
    nullptr,  // read_remote
    true,     // assumes_carrier
};
