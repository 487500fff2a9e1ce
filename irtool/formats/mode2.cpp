// LIRC's mode2 lines, as mode2 prints what a receiver takes in: "pulse N",
// "space N", "timeout N" and "carrier N", one a line.
#include "irtool/formats/exchange_text.h"

namespace {

// A first word pulse, space, timeout or carrier.
bool recognise_mode2(std::string_view text) {
    LineReader lines(text, true);
    std::string_view first;
    if (!lines.next() || !lines.word(first)) return false;
    return is_word(first, "pulse") || is_word(first, "space") || is_word(first, "timeout") ||
           is_word(first, "carrier");
}

bool read_mode2(std::string_view content, const ReadRequest&, LoadedSignal& out, IrError& error) {
    RunBuilder runs;
    LineReader lines(content, true);
    std::string_view word, value;
    while (lines.next()) {
        lines.word(word);
        const bool pulse = is_word(word, "pulse");
        const bool space = !pulse && is_word(word, "space");
        const bool timeout = !pulse && !space && is_word(word, "timeout");
        const bool carrier = !pulse && !space && !timeout && is_word(word, "carrier");
        uint32_t us = 0;
        bool number = false;
        const bool has_value = lines.number_word(value, 0, us, number);
        if (!(pulse || space || timeout || carrier) || !has_value || lines.more()) {
            return fail(error, lines.number(),
                        "expected 'pulse N', 'space N', 'timeout N' or 'carrier N', not '" +
                            escape_controls(word) + (has_value ? " ..." : "") + "'");
        }
        if (carrier) {
            if (!set_carrier(out, error, lines.number(), value)) return false;
            continue;
        }
        const char* name = pulse ? "pulse" : space ? "space" : "timeout";
        if (!number) return duration_error(error, lines.number(), name, value);
        // A timeout is the dark that ends a signal, a space like any other.
        runs.add(pulse ? 1 : 0, us);
    }
    return runs.finish(out, error);
}

// A mode2 file keeps the space that closes the signal.
bool write_mode2(const IrSignal& signal, const WriteOptions&, std::FILE* out, std::string&) {
    std::fprintf(out, "carrier %lu\n", static_cast<unsigned long>(signal.carrier_hz));
    write_numbers(out, signal.durations_us, signal.durations_us.size(),
                  {1, "", "pulse ", "space ", 0});
    return true;
}

}  // namespace

extern const SignalFormat MODE2_FORMAT = {
    "mode2",                         // name
    "mode2 file",                    // title
    "LIRC's pulse and space lines",  // help
    "mode2",                         // extension
    recognise_mode2,
    40,  // rank: after ir-ctl, whose files may hold mode2's lines too
    read_mode2,
    write_mode2,
    nullptr,  // remote
    nullptr,  // read_remote
    true,     // assumes_carrier
};
