// The formats in which remote-control codes travel between tools, read into
// and written from the signal model: Pronto Hex, LIRC's mode2 lines and
// lircd.conf raw codes, v4l-utils' ir-ctl files, and the program's own text
// sample file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "irtool/ir_error.h"
#include "irtool/signal/ir_signal.h"

enum class SignalFormat { text, pronto, mode2, lircd, ir_ctl };

// `text` with each control byte written \xNN, as messages quote what a
// damaged file holds.
std::string escape_controls(std::string_view text);

// "text", "pronto", "mode2", "lircd", "ir-ctl".
const char* format_name(SignalFormat format);
// False when `name` is none of the names above.
bool parse_format_name(const std::string& name, SignalFormat& format);

// The carrier assumed, in hertz, when a file gives none.
constexpr uint32_t ASSUMED_CARRIER_HZ = 38000;
// The space that closes a Pronto once-sequence whose signal ends on a mark,
// in microseconds (capped at 0xFFFF carrier periods).
constexpr uint32_t PRONTO_CLOSING_SPACE_US = 100000;
// Pronto's unit of the frequency word: microseconds per word step.
constexpr long double PRONTO_CLOCK_US = 0.241246L;
// The name of the one raw code of a lircd.conf file, unless --name gives one.
constexpr const char* DEFAULT_CODE_NAME = "KEY_RECORDED";

// What a reader found: the signal, what it assumed or left out, and where
// it stopped when the content is bad.
struct ReadResult {
    bool ok = false;
    IrSignal signal;
    bool has_carrier = false;        // false: the file gave none
    std::vector<std::string> notes;  // what was assumed or left out
    size_t line = 0;                 // the line at fault, from 1
    std::string error;               // what is wrong there

    // The error of a read that failed.
    IrError fault() const { return IrError{line, error}; }
};

// Reads `content` as `format` (not text: text sample files go through the
// program's own reader). Leading dark is dropped, runs of the same kind one
// after the other are joined and runs of 0 are left out, each with a note;
// a lircd.conf file gives its code named `code_name`, or its first one when
// `code_name` is empty.
ReadResult read_signal(std::string_view content, SignalFormat format,
                       const std::string& code_name = "");

// Which of pronto, mode2, lircd and ir_ctl `content` looks like. False when
// it is none of them: a line that opens with "begin remote" anywhere makes
// lircd, four words of four hexadecimal digits first Pronto, a word +N or
// -N anywhere outside a comment ir-ctl, a first word pulse, space, timeout
// or carrier mode2.
bool recognise_exchange_format(std::string_view content, SignalFormat& format);

// Whether `test(i)` holds for some index i at which `text` holds `c`, tried
// from the start; memchr finds the candidates.
template <typename Test>
bool any_byte_where(std::string_view text, char c, Test test) {
    for (size_t at = 0; at < text.size();) {
        const void* hit = std::memchr(text.data() + at, c, text.size() - at);
        if (hit == nullptr) return false;
        at = size_t(static_cast<const char*>(hit) - text.data());
        if (test(at)) return true;
        ++at;
    }
    return false;
}

// One code of a lircd.conf remote: its name and its signal.
struct NamedSignal {
    std::string name;
    IrSignal signal;
};

// The closing space of a lircd.conf remote whose codes all end on a mark,
// in microseconds.
constexpr uint32_t LIRCD_DEFAULT_GAP_US = 100000;

// Writes one lircd.conf remote of raw codes, in the order given, at the
// first code's carrier. A raw code ends on its last mark, as LIRC requires:
// a space that closes a signal goes into the remote's gap, the shortest of
// them when the codes end on different spaces, LIRCD_DEFAULT_GAP_US when
// none does.
void write_lircd_remote(const std::vector<NamedSignal>& codes, std::FILE* out);
// The gap write_lircd_remote writes for `codes`.
uint32_t lircd_gap_us(const std::vector<NamedSignal>& codes);

struct WriteOptions {
    std::tm recorded{};                         // text: the date of the third header line
    std::string code_name = DEFAULT_CODE_NAME;  // lircd: the raw code's name
};

// Writes `signal` to `out` in `format`: text with CR LF line ends, the
// others with LF. ir-ctl files and lircd.conf raw codes end on the last mark
// (a closing space is the gap after the signal); mode2 keeps it. False, with
// `why` and nothing written, when the format cannot hold it (Pronto: a
// carrier or a duration past its 16-bit words).
// Write errors are left to the caller to find on `out`.
bool write_signal(const IrSignal& signal, SignalFormat format, const WriteOptions& options,
                  std::FILE* out, std::string& why);

// The Pronto frequency word of `carrier_hz`: round(1,000,000 / (carrier x
// 0.241246)); 0 when it falls outside 1 to 0xFFFF.
uint16_t pronto_frequency_word(uint32_t carrier_hz);
// The carrier of a frequency word, rounded to whole hertz.
uint32_t pronto_carrier_hz(uint16_t word);
