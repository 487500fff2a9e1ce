// The files of v4l-utils' ir-ctl: "+N" and "-N" words, or "pulse N",
// "space N" and "carrier N", any number of them on a line.
#include "irtool/formats/exchange_text.h"

namespace {

// A word +N or -N, N starting with a digit, outside comments.
bool recognise_ir_ctl(std::string_view text) {
    auto signed_number = [&](size_t at) {
        return at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9' &&
               word_starts_at(text, at, false);
    };
    return any_byte_where(text, '+', signed_number) || any_byte_where(text, '-', signed_number);
}

bool read_ir_ctl(std::string_view content, const ReadRequest&, LoadedSignal& out, IrError& error) {
    RunBuilder runs;
    LineReader lines(content, true);
    std::string_view word, value;
    while (lines.next()) {
        uint32_t us = 0;
        bool number = false;
        while (lines.number_word(word, 1, us, number)) {
            if (word[0] == '+' || word[0] == '-') {
                const bool pulse = word[0] == '+';
                if (!number) {
                    return duration_error(error, lines.number(), pulse ? "a pulse" : "a space",
                                          word.substr(1));
                }
                runs.add(pulse ? 1 : 0, us);
                continue;
            }
            if (is_word(word, "scancode")) {
                return fail(error, lines.number(),
                            "scancodes are not read; quivox-ir make builds a protocol's frame");
            }
            const bool pulse = is_word(word, "pulse");
            const bool space = !pulse && is_word(word, "space");
            const bool carrier = !pulse && !space && is_word(word, "carrier");
            if (!pulse && !space && !carrier) {
                return fail(error, lines.number(),
                            "expected '+N', '-N', 'pulse N', 'space N' or 'carrier N', not '" +
                                escape_controls(word) + "'");
            }
            if (!lines.word(value)) {
                return fail(error, lines.number(),
                            "'" + escape_controls(word) + "' needs a number after it");
            }
            if (carrier) {
                if (!set_carrier(out, error, lines.number(), value)) return false;
                continue;
            }
            if (!duration_of(error, lines.number(), pulse ? "pulse" : "space", value, us)) {
                return false;
            }
            runs.add(pulse ? 1 : 0, us);
        }
    }
    return runs.finish(out, error);
}

// What every ir-ctl reads: one keyword and value a line. It ignores a
// trailing space with a warning; the gap is its own.
bool write_ir_ctl(const IrSignal& signal, const WriteOptions&, std::FILE* out, std::string&) {
    std::fprintf(out, "carrier %lu\n", static_cast<unsigned long>(signal.carrier_hz));
    write_numbers(out, signal.durations_us, through_last_mark(signal.durations_us),
                  {1, "", "pulse ", "space ", 0});
    return true;
}

}  // namespace

extern const SignalFormat IR_CTL_FORMAT = {
    "ir-ctl",       // name
    "ir-ctl file",  // title
    "v4l-utils",    // help
    "ir-ctl",       // extension
    recognise_ir_ctl,
    30,  // rank: after Pronto and the mode2 -m columns, before mode2
    read_ir_ctl,
    write_ir_ctl,
    nullptr,  // remote
    nullptr,  // read_remote
    true,     // assumes_carrier
};
