// The Flipper Zero's infrared files (.ir): a remote of named signals, each
// either raw (a carrier, its duty cycle and up to 1024 durations in
// microseconds, mark first) or parsed (one of the Flipper's protocols with a
// 4-byte address and command), and the mapping between the Flipper's parsed
// signals and the protocol database's readings.
//
// The file, as the Flipper writes and reads it:
//   Filetype: IR signals file        ("IR library file" for its universal remotes)
//   Version: 1
//   #
//   name: Power                      the rest of the line, blanks and '#' included
//   type: parsed
//   protocol: NECext
//   address: EE 87 00 00             4 bytes of 2 hexadecimal digits, little-endian
//   command: 5D A0 00 00
//   #
//   name: Vol_up
//   type: raw
//   frequency: 38000
//   duty_cycle: 0.330000
//   data: 9024 4512 564 564 ...
// One "key: value" a line, LF or CR LF; a line that starts with '#' is a
// comment (the writer puts one before each signal); a line without a ':' is
// passed over, as the Flipper passes over it. A signal's fields are read in
// any order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/formats/code_reading.h"

struct RemoteRead;

// The Flipper's most durations in one raw signal.
constexpr size_t FLIPPER_MAX_DURATIONS = 1024;
// The carriers the Flipper sends, in hertz.
constexpr uint32_t FLIPPER_MIN_CARRIER_HZ = 10000;
constexpr uint32_t FLIPPER_MAX_CARRIER_HZ = 1000000;
// The duty cycle it takes when a file gives none in (0, 1].
constexpr double FLIPPER_DUTY_CYCLE = 0.33;

// Whether `content` opens, after blank lines, with a "Filetype:" line: the
// header of every Flipper file (other types than infrared are refused by
// the reader with a message that says so).
bool looks_like_flipper(std::string_view content);

// Reads a Flipper infrared file into `remote`. Raw signals give durations
// as written, carrier and duty cycle; parsed signals give the protocol
// reading of flipper_reading(). A signal the Flipper would refuse (an
// unknown type or protocol, an address or command wider than its
// protocol's, a field missing or given twice, more than 1024 durations)
// keeps its name and line and has `error` set; a file whose header is not
// that of infrared signals, version 1, is refused whole (false).
bool read_flipper(std::string_view content, RemoteRead& remote);

// `codes` as a Flipper infrared file in `text`, in the order given: a code
// as a parsed signal where flipper_parsed() maps its reading (the one it was
// given, or that of the frames of its signal), else as a raw one (at 38000
// Hz, with a note, when it has no carrier; duty cycle 0.33 when it has
// none). False, with `why`, when a name is empty or holds a control
// character, when a raw code has more than 1024 durations or a carrier
// outside 10 kHz to 1 MHz.
bool write_flipper(const std::vector<NamedSignal>& codes, std::string& text,
                   std::vector<std::string>& notes, std::string& why);

// A parsed signal as the Flipper holds it: its protocol name and the
// address and command as little-endian 32-bit numbers.
struct FlipperParsed {
    std::string protocol;  // "NEC", "NECext", "Samsung32", "RC5X", "SIRC20", ...
    uint32_t address = 0;
    uint32_t command = 0;
};

// "NEC, NECext, NEC42, NEC42ext, Samsung32, RC5, RC5X, RC6, SIRC, SIRC15,
// SIRC20, Kaseikyo, RCA, Pioneer".
const std::vector<std::string>& flipper_protocol_names();

// The protocol reading of a parsed signal, as the Flipper's encoders send it,
// in the names and parameters of irtool/protocols/protocols.irp:
//   NEC        NEC1 D=address S=255-D F=command
//   NECext     NEC1 D, S = address's two bytes, F = command's low byte, when
//              the high byte is its complement; else NEC1-f16 D, S, F and
//              E = command's high byte
//   NEC42      Aiwa D = address & 0xFF, S = address >> 8 (5 bits), F
//   NEC42ext   Aiwa as NEC42 when the complements hold, else "flipper:NEC42ext"
//   Samsung32  NECx2 D = S = address, F
//   RC5        RC5 D, F;  RC5X: RC5 F = command + 64 (the Flipper sends its
//              low 6 bits, the field bit cleared)
//   RC6        RC6 D, F
//   SIRC, SIRC15, SIRC20   Sony12, Sony15 D, F;  Sony20 D = address & 31,
//              S = address >> 5, F
//   Kaseikyo   by the vendor in address bits 8 to 23: 0x2002 Panasonic,
//              0x0103 JVC-48 (D, S, F the three bytes after the vendor),
//              0x3254 Denon-K (D, S the two nibbles, F = command | id << 10);
//              others "flipper:Kaseikyo"
//   RCA        RCA D, F: address and command bit-reversed (the Flipper sends
//              them least significant bit first, the protocol most)
//   Pioneer    Pioneer D, S = 255-D, F
// A "flipper:" reading keeps the Flipper's protocol, address and command, as
// no protocol of the database sends that signal. False, with `why`, for an
// unknown protocol or an address or command wider than the protocol's.
bool flipper_reading(const FlipperParsed& parsed, CodeReading& reading, std::string& why);

// The parsed signal that sends `reading`, the inverse of flipper_reading()
// (an NEC1 reading whose S is the complement of D is NEC, any other NECext);
// false when the Flipper has no protocol that sends it.
bool flipper_parsed(const CodeReading& reading, FlipperParsed& parsed);
