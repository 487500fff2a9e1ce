/*
 * Converts between Flipper infrared files and the program's own named signals, and between the
 * Flipper's protocol/address/command triples and protocol readings. Reading collects the text into
 * SignalFields, checks each signal once the whole file is scanned, and passes parsed ones through
 * flipper_reading; writing tries flipper_parsed first and falls back to raw durations. Both
 * directions rest on one table of bit widths, so a protocol change has to touch the table and both
 * mappings. A bad header refuses the whole file, while a bad signal only carries its own error.
 * The format row at the end hands these functions to the rest of the program.
 */
#include "irtool/formats/flipper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/readings.h"
#include "irtool/formats/remote.h"
#include "platform/numbers.h"

namespace {

// Each parsed protocol with the widths of its address and command in bits,
// as the Flipper checks them before it sends or keeps a signal.
struct FlipperProtocol {
    // Matched by exact, case-sensitive comparison, and also the spelling written to files and
    // shown in messages.
    const char* name;
    int address_bits;
    int command_bits;
};

// The order here is the order flipper_protocol_names gives. A new row also needs a branch in
// flipper_reading, whose last else takes whatever name is left as Pioneer.
const FlipperProtocol FLIPPER_PROTOCOLS[] = {
    {"NEC", 8, 8},       {"NECext", 16, 16}, {"NEC42", 13, 8},  {"NEC42ext", 26, 16},
    {"Samsung32", 8, 8}, {"RC5", 5, 6},      {"RC5X", 5, 7},    {"RC6", 8, 8},
    {"SIRC", 5, 7},      {"SIRC15", 8, 7},   {"SIRC20", 13, 7}, {"Kaseikyo", 26, 10},
    {"RCA", 4, 8},       {"Pioneer", 8, 8},
};

// The pointer is into the static table, so it stays valid for the whole run. Null means the name
// is not in the table.
const FlipperProtocol* find_protocol(const std::string& name) {
    for (const FlipperProtocol& p : FLIPPER_PROTOCOLS) {
        if (name == p.name) return &p;
    }
    return nullptr;
}


// Moves bit i to bit bits - 1 - i, so 4-bit 0001 becomes 1000. Bits at or above the width are
// dropped, which is why callers check the width first. Applying it twice gives the value back, so
// both mapping directions use it.
uint32_t reversed_bits(uint32_t value, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((value >> i) & 1u) << (bits - 1 - i);
    return r;
}

// The Kaseikyo vendor's parity: the exclusive or of its four nibbles, sent in
// the low nibble of the byte after it.
uint32_t vendor_parity(uint32_t vendor) {
    // For 0x0103 the nibbles 0, 1, 0 and 3 give 2; for 0x2002 they cancel to 0. The mask drops
    // what the shifted copies leave above the low nibble.
    return ((vendor >> 12) ^ (vendor >> 8) ^ (vendor >> 4) ^ vendor) & 0xF;
}

constexpr uint32_t PANASONIC_VENDOR = 0x2002;
constexpr uint32_t JVC_VENDOR = 0x0103;
constexpr uint32_t DENON_VENDOR = 0x3254;

CodeReading reading_of(const char* protocol,
                           std::vector<std::pair<std::string, uint64_t>> parameters) {
    return CodeReading{protocol, std::move(parameters)};
}

// The fallback for a signal with no database protocol: the Flipper's own name goes behind the
// prefix and both numbers are kept unchanged, so flipper_parsed can restore them exactly.
CodeReading flipper_own(const FlipperParsed& parsed) {
    return reading_of((FLIPPER_READING_PREFIX + parsed.protocol).c_str(),
                      {{"address", parsed.address}, {"command", parsed.command}});
}

// Regroups the address and command fields into the bytes on the wire. The address holds genre2 in
// bits 0 to 3, genre1 in 4 to 7, the vendor in 8 to 23 and the id in 24 and 25; the width check in
// flipper_reading has already limited the id to two bits and the command to ten.
CodeReading kaseikyo_reading(const FlipperParsed& parsed) {
    const uint32_t a = parsed.address, c = parsed.command;
    const uint32_t vendor = (a >> 8) & 0xFFFF;
    const uint32_t genre1 = (a >> 4) & 0xF, genre2 = a & 0xF, id = a >> 24;
    // The three bytes after the vendor, as sent.
    const uint32_t b2 = vendor_parity(vendor) | genre1 << 4;
    // The 10-bit command straddles two bytes: its low nibble is the high half of this one, and its
    // upper six bits start the next. Command 0x3D0 with genre2 and id 0 gives b3 = 0x00 and b4 =
    // 0x3D.
    const uint32_t b3 = genre2 | (c & 0xF) << 4;
    const uint32_t b4 = (c >> 4) | id << 6;
    if (vendor == PANASONIC_VENDOR)
        return reading_of("Panasonic", {{"D", b2}, {"S", b3}, {"F", b4}});
    if (vendor == JVC_VENDOR) return reading_of("JVC-48", {{"D", b2}, {"S", b3}, {"F", b4}});
    if (vendor == DENON_VENDOR) {
        // Here F is the command with the id above it, 12 bits in all, and the parity nibble is
        // left out of the reading.
        return reading_of("Denon-K", {{"D", genre1}, {"S", genre2}, {"F", c | id << 10}});
    }
    return flipper_own(parsed);
}

// Shifting a 64-bit value by 64 or more is undefined, so such widths are answered before the
// shift.
bool fits(uint64_t value, int bits) { return bits >= 64 || value >> bits == 0; }

}  // namespace

const std::vector<std::string>& flipper_protocol_names() {
    // Built on the first call and kept, so the returned reference stays valid and later calls cost
    // nothing.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const FlipperProtocol& p : FLIPPER_PROTOCOLS) n.push_back(p.name);
        return n;
    }();
    return names;
}

// Looks up the protocol, checks both widths, then maps by name. On false only `why` is set and
// `reading` is left as it was.
bool flipper_reading(const FlipperParsed& parsed, CodeReading& reading, std::string& why) {
    const FlipperProtocol* protocol = find_protocol(parsed.protocol);
    if (protocol == nullptr) {
        why = "unknown protocol '" + parsed.protocol + "' (the Flipper's are " +
              join_words(flipper_protocol_names(), ", ") + ")";
        return false;
    }
    // This comes before the mapping because the branches below rely on it: 255 - a cannot wrap
    // once a is at most 8 bits, and a >> 8 or a >> 5 yields a field of the right size without a
    // mask.
    if (!fits(parsed.address, protocol->address_bits) ||
        !fits(parsed.command, protocol->command_bits)) {
        // When both are too wide, the address is the one reported.
        const bool address = !fits(parsed.address, protocol->address_bits);
        char text[160];
        std::snprintf(text, sizeof text, "%s %s 0x%X is wider than its %d bits", protocol->name,
                      address ? "address" : "command",
                      unsigned(address ? parsed.address : parsed.command),
                      address ? protocol->address_bits : protocol->command_bits);
        why = text;
        return false;
    }
    const std::string& p = parsed.protocol;
    const uint32_t a = parsed.address, c = parsed.command;
    if (p == "NEC") {
        reading = reading_of("NEC1", {{"D", a}, {"S", 255 - a}, {"F", c}});
    } else if (p == "NECext") {
        // Command 0xA25D counts as checked, since 0xA2 is the complement of 0x5D, and becomes F =
        // 0x5D alone. 0xA05D does not, so its high byte has to be kept as E.
        const bool checked = (c >> 8) == (~c & 0xFF);
        reading =
            checked ? reading_of("NEC1", {{"D", a & 0xFF}, {"S", a >> 8}, {"F", c & 0xFF}})
                    : reading_of("NEC1-f16",
                                 {{"D", a & 0xFF}, {"S", a >> 8}, {"F", c & 0xFF}, {"E", c >> 8}});
    } else if (p == "NEC42") {
        reading = reading_of("Aiwa", {{"D", a & 0xFF}, {"S", a >> 8}, {"F", c}});
    } else if (p == "NEC42ext") {
        // The 26-bit address is 13 bits followed by their complement, and the command 8 bits
        // followed by theirs. Aiwa can stand for the signal only when both hold; otherwise
        // dropping the upper halves would lose data.
        const bool checked = (a >> 13) == (~a & 0x1FFF) && (c >> 8) == (~c & 0xFF);
        reading =
            checked ? reading_of("Aiwa", {{"D", a & 0xFF}, {"S", (a >> 8) & 0x1F}, {"F", c & 0xFF}})
                    : flipper_own(parsed);
    } else if (p == "Samsung32") {
        reading = reading_of("NECx2", {{"D", a}, {"S", a}, {"F", c}});
    } else if (p == "RC5" || p == "RC5X") {
        // RC5X is RC5 with the command's bit 6 set (its field bit cleared);
        // the Flipper sends the command's low 6 bits whatever bit 6 says.
        reading = reading_of("RC5", {{"D", a}, {"F", p == "RC5" ? c : (c & 0x3F) | 0x40}});
    } else if (p == "RC6") {
        reading = reading_of("RC6", {{"D", a}, {"F", c}});
    } else if (p == "SIRC") {
        reading = reading_of("Sony12", {{"D", a}, {"F", c}});
    } else if (p == "SIRC15") {
        reading = reading_of("Sony15", {{"D", a}, {"F", c}});
    } else if (p == "SIRC20") {
        // Address 291 (0x123) gives D = 3 and S = 9; flipper_parsed rebuilds it as 3 | 9 << 5.
        reading = reading_of("Sony20", {{"D", a & 0x1F}, {"S", a >> 5}, {"F", c}});
    } else if (p == "Kaseikyo") {
        reading = kaseikyo_reading(parsed);
    } else if (p == "RCA") {
        reading = reading_of("RCA", {{"D", reversed_bits(a, 4)}, {"F", reversed_bits(c, 8)}});
    } else {  // Pioneer
        // Reached for any table name without a branch above; unknown names were turned away by
        // find_protocol.
        reading = reading_of("Pioneer", {{"D", a}, {"S", 255 - a}, {"F", c}});
    }
    return true;
}

// Picks a Flipper protocol by the reading's name and packs the parameters into an address and a
// command. `parsed` is written only on success. Several names can map to one protocol, so reading
// the result back may give another name, as Apple does.
bool flipper_parsed(const CodeReading& reading, FlipperParsed& parsed) {
    const std::string& p = reading.protocol;
    const uint64_t d = reading.get("D"), f = reading.get("F");
    // Masking D to its low byte keeps the subtraction from wrapping below zero when D is wider
    // than 8 bits.
    const uint64_t s = reading.get("S", 255 - (d & 0xFF));
    // The one place that fills `parsed`. It takes 64-bit values so that oversized parameters are
    // refused by the table's widths rather than cut off by the conversion to 32 bits; the widest
    // field in the table is 26 bits.
    auto set = [&](const char* protocol, uint64_t address, uint64_t command) {
        const FlipperProtocol* known = find_protocol(protocol);
        if (known == nullptr || !fits(address, known->address_bits) ||
            !fits(command, known->command_bits)) {
            return false;
        }
        parsed = FlipperParsed{protocol, uint32_t(address), uint32_t(command)};
        return true;
    };
    // Handled before the 16-bit limits below, because these readings carry whole addresses of up
    // to 26 bits. The name after the 8-character prefix still has to be in the table.
    if (p.compare(0, 8, FLIPPER_READING_PREFIX) == 0) {
        return set(p.c_str() + 8, reading.get("address"), reading.get("command"));
    }
    // Bounds the parameters before they are shifted and combined. Narrower limits are left to the
    // branches and to set().
    if (!fits(d, 16) || !fits(s, 16) || !fits(f, 16)) return false;
    // A recorded NEC frame alone is NEC2's (or NEC's) press as much as
    // NEC1's: the Flipper's NEC sends that frame first too.
    if (p == "NEC1" || p == "NEC2" || p == "NEC") {
        // Each value must fit its byte, or its upper bits would run into the neighbouring field
        // when they are joined with | below.
        if (!fits(d, 8) || !fits(s, 8) || !fits(f, 8)) return false;
        if (s == 255 - d) return set("NEC", d, f);
        // D = 0xEE, S = 0x87, F = 0x5D gives address 0x87EE and command 0xA25D: the complement
        // byte that NEC1 implies has to be spelled out for NECext.
        return set("NECext", d | s << 8, f | (~f & 0xFF) << 8);
    }
    if (p == "NEC1-f16" || p == "NEC2-f16" || p == "NEC-f16") {
        const uint64_t e = reading.get("E", 255 - (f & 0xFF));
        if (!fits(d, 8) || !fits(s, 8) || !fits(f, 8) || !fits(e, 8)) return false;
        return set("NECext", d | s << 8, f | e << 8);
    }
    // D is checked by itself because a ninth bit would merge into S. An S above 5 bits makes the
    // address wider than 13 bits, which set() refuses.
    if (p == "Aiwa") return fits(d, 8) && set("NEC42", d | s << 8, f);
    // Samsung32 has a single address byte that stands for both D and S, so a reading where they
    // differ has no equivalent.
    if (p == "NECx2") return s == d && set("Samsung32", d, f);
    // F = 70 becomes RC5X with command 6, which flipper_reading turns back into 6 | 0x40 = 70.
    if (p == "RC5") return f < 64 ? set("RC5", d, f) : set("RC5X", d, f - 64);
    if (p == "RC6") return set("RC6", d, f);
    if (p == "Sony12") return set("SIRC", d, f);
    if (p == "Sony15") return set("SIRC15", d, f);
    if (p == "Sony20") return fits(d, 5) && set("SIRC20", d | s << 5, f);
    if (p == "Panasonic" || p == "JVC-48") {
        const uint64_t vendor = p == "Panasonic" ? PANASONIC_VENDOR : JVC_VENDOR;
        // The Flipper checks the vendor's parity in the low nibble of D.
        if (!fits(d, 8) || !fits(s, 8) || !fits(f, 8) || (d & 0xF) != vendor_parity(vendor)) {
            return false;
        }
        // Undoes the packing of kaseikyo_reading. Panasonic D = 0x80, S = 0, F = 0x3D gives genre1
        // = 8, genre2 = 0 and data = 0x3D0; with the id from F's top two bits, here 0, the address
        // is 0x200280.
        const uint64_t genre1 = d >> 4, genre2 = s & 0xF, data = (s >> 4) | (f & 0x3F) << 4;
        return set("Kaseikyo", (f >> 6) << 24 | vendor << 8 | genre1 << 4 | genre2, data);
    }
    if (p == "Denon-K") {
        if (!fits(d, 4) || !fits(s, 4) || !fits(f, 12)) return false;
        return set("Kaseikyo", (f >> 10) << 24 | uint64_t(DENON_VENDOR) << 8 | d << 4 | s,
                   f & 0x3FF);
    }
    if (p == "RCA") {
        // The widths are tested first because reversed_bits silently drops higher bits, which
        // would let an oversized value pass set().
        return fits(d, 4) && fits(f, 8) &&
               set("RCA", reversed_bits(uint32_t(d), 4), reversed_bits(uint32_t(f), 8));
    }
    // A Pioneer triple has no room for a separate S, so only the complement of D can be expressed.
    if (p == "Pioneer") return s == 255 - d && set("Pioneer", d, f);
    if (p == "Apple") {
        // NEC's frame of D, S=135, a parity bit C and F's seven bits, and
        // the pair's id: the Flipper's NECext of those four bytes.
        const uint64_t apple = 135, pair = reading.get("PairID"), device = reading.get("D", 238);
        if (!fits(device, 8) || !fits(f, 7) || !fits(pair, 8)) return false;
        // Counts the set bits of the other 31 bits of the frame; the parity bit then makes the
        // total odd. For device 0xEE, F = 0x2E and pair 0xA0 the count is 6 + 4 + 4 + 2 = 16, so
        // parity is 1 and the command is 0x5D | 0xA0 << 8 = 0xA05D.
        const int ones = __builtin_popcountll(device | apple << 8 | f << 16 | pair << 24);
        const uint64_t parity = 1 - ones % 2;
        return set("NECext", device | apple << 8, (parity | f << 1) | pair << 8);
    }
    return false;
}

// ---------------------------------------------------------------------------
// The file.

namespace {

constexpr const char* SIGNALS_FILETYPE = "IR signals file";
constexpr const char* LIBRARY_FILETYPE = "IR library file";

// One signal as its lines give it, before it is checked.
struct SignalFields {
    // Filled with just the name and the line of the name while scanning; finish_signal completes a
    // copy.
    RemoteCode code;
    std::vector<std::pair<std::string, std::string>> fields;  // key, value
    // Parallel to `fields`: lines[i] is where fields[i] stood, so the two must grow together.
    std::vector<size_t> lines;
    std::string duplicate;  // a key given twice

    // Returns null when the key was not given, and then leaves *line alone, so callers can preset
    // it with a fallback. The pointer is into `fields` and is invalidated by adding another field.
    const std::string* value(const char* key, size_t* line = nullptr) const {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].first == key) {
                if (line != nullptr) *line = lines[i];
                return &fields[i].second;
            }
        }
        return nullptr;
    }
};

// The 4 little-endian bytes of an address or command: each exactly two
// hexadecimal digits. (The Flipper itself takes the first two digits of a
// longer word; such a word is refused here, as its value is not known.)
bool read_hex_bytes(const std::string& text, uint32_t& value, std::string& why) {
    const std::vector<std::string_view> words = split_words(text);
    if (words.size() != 4) {
        why = "needs 4 bytes, not " + std::to_string(words.size());
        return false;
    }
    value = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        // The length is tested as well as the digits, so that a one-digit word such as "5" is
        // refused too.
        if (words[i].size() != 2 || !parse_whole(words[i], byte, 16)) {
            why = "'" + escape_controls(words[i]) + "' is not a byte of two hexadecimal digits";
            return false;
        }
        // The first byte is the lowest: "EE 87 00 00" becomes 0x87EE.
        value |= uint32_t(byte) << (8 * i);
    }
    return true;
}

// Checks the fields in turn and stops at the first problem, which goes into code.error. An
// unusable duty cycle is no error: it is replaced and noted.
void finish_raw(const SignalFields& s, RemoteCode& code, std::vector<std::string>& notes) {
    size_t line = code.line;
    const std::string* frequency = s.value("frequency", &line);
    const std::string* duty = s.value("duty_cycle");
    const std::string* data = s.value("data", &line);
    if (frequency == nullptr || duty == nullptr || data == nullptr) {
        code.error = std::string("a raw signal needs frequency, duty_cycle and data; ") +
                     (frequency == nullptr ? "frequency"
                      : duty == nullptr    ? "duty_cycle"
                                           : "data") +
                     " is missing";
        return;
    }
    uint32_t hz = 0;
    if (!parse_count(trimmed(*frequency), hz) || hz == 0 || hz > uint32_t(INT32_MAX)) {
        code.error = "frequency needs hertz from 1 to 2147483647, not '" +
                     escape_controls(trimmed(*frequency)) + "'";
        return;
    }
    const std::string duty_text(trimmed(*duty));
    double fraction = 0;
    // The sign is taken off before parsing so that a negative number counts as out of range, and
    // gets the default with a note, instead of failing as no number.
    const bool negative = !duty_text.empty() && duty_text[0] == '-';
    if (!parse_real(negative ? duty_text.substr(1) : duty_text, fraction)) {
        code.error = "duty_cycle needs a number, not '" + escape_controls(duty_text) + "'";
        return;
    }
    code.carrier_hz = hz;
    code.duty_cycle = negative ? -fraction : fraction;
    // Written as a negated test so that a NaN, for which every comparison is false, also gets the
    // default.
    if (!(code.duty_cycle > 0 && code.duty_cycle <= 1)) {
        // As the Flipper does with a duty cycle it cannot send.
        code.duty_cycle = FLIPPER_DUTY_CYCLE;
        notes.push_back(code.name + ": duty cycle " + duty_text +
                        " is not above 0 up to 1; 0.33 taken");
    }
    for (std::string_view word : split_words(*data)) {
        uint32_t us = 0;
        if (!parse_count(word, us)) {
            code.error = "data needs whole microseconds from 0 to 4294967295, not '" +
                         escape_controls(word) + "'";
            // Durations read before the bad word are discarded, so a code with an error never
            // keeps half a signal.
            code.durations_us.clear();
            return;
        }
        code.durations_us.push_back(us);
    }
    if (code.durations_us.empty() || code.durations_us.size() > FLIPPER_MAX_DURATIONS) {
        code.error =
            "data needs 1 to 1024 durations, not " + std::to_string(code.durations_us.size());
        code.durations_us.clear();
    }
}

// Converts the text of both numbers before asking flipper_reading about the protocol, so a
// malformed byte is reported ahead of an unknown protocol.
void finish_parsed(const SignalFields& s, RemoteCode& code) {
    const std::string* protocol = s.value("protocol");
    // Both start at the line of the name and move to the field's own line when it is found.
    size_t address_line = code.line, command_line = code.line;
    const std::string* address = s.value("address", &address_line);
    const std::string* command = s.value("command", &command_line);
    if (protocol == nullptr || address == nullptr || command == nullptr) {
        code.error = std::string("a parsed signal needs protocol, address and command; ") +
                     (protocol == nullptr  ? "protocol"
                      : address == nullptr ? "address"
                                           : "command") +
                     " is missing";
        return;
    }
    FlipperParsed parsed;
    parsed.protocol = std::string(trimmed(*protocol));
    std::string why;
    if (!read_hex_bytes(*address, parsed.address, why)) {
        // Points the error at the faulty field. The other errors here keep the line of the
        // signal's name.
        code.line = address_line;
        code.error = "address " + why;
        return;
    }
    if (!read_hex_bytes(*command, parsed.command, why)) {
        code.line = command_line;
        code.error = "command " + why;
        return;
    }
    if (!flipper_reading(parsed, code.reading, why)) code.error = why;
}

// Turns the collected fields into a code. It always returns one, with the name kept and `error`
// set on failure, so a bad signal keeps its place in the remote.
RemoteCode finish_signal(const SignalFields& s, std::vector<std::string>& notes) {
    RemoteCode code = s.code;
    // Tested before the type, since with a key given twice there is no telling which value was
    // meant.
    if (!s.duplicate.empty()) {
        code.error = s.duplicate + " is given twice";
        return code;
    }
    const std::string* type = s.value("type");
    const std::string kind = type == nullptr ? "" : std::string(trimmed(*type));
    if (kind == "raw") {
        finish_raw(s, code, notes);
    } else if (kind == "parsed") {
        finish_parsed(s, code);
    } else {
        code.error = type == nullptr
                         ? "the signal has no type"
                         : "type '" + escape_controls(kind) + "' is neither raw nor parsed";
    }
    return code;
}

}  // namespace

// The first line that is not blank decides; nothing after it is examined. Only the key is
// compared, leaving the file type's value to read_flipper.
bool looks_like_flipper(std::string_view content) {
    LineCursor lines(content);
    for (std::string_view line; lines.next(line);) {
        line = trimmed(line);
        if (!line.empty()) return line.compare(0, 9, "Filetype:") == 0;
    }
    return false;
}

// Scans line by line through three states, first wanting the Filetype, then the Version, then
// signals. Signals are only collected during the scan and finished after it, because their fields
// may come in any order. False means the header was refused; with a good header the result is true
// even when some signals carry errors.
bool read_flipper(std::string_view content, RemoteRead& result) {
    result = RemoteRead{};
    enum class Expect { filetype, version, signals } expect = Expect::filetype;
    std::vector<SignalFields> signals;
    LineCursor lines(content);
    size_t number = 0;
    // Always returns false, so that a caller can record the error and leave in one statement.
    auto refuse = [&](size_t line, const std::string& what) {
        result.error = {line, what};
        return false;
    };
    for (std::string_view line; lines.next(line);) {
        number = lines.number();
        // The blank test has to come first, as line[0] may not be read on an empty line. The '#'
        // must be the very first character; after a leading blank it does not start a comment.
        if (trimmed(line).empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            result.notes.push_back("line " + std::to_string(number) +
                                   " is no 'key: value' line and is passed over");
            continue;
        }
        const std::string key(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        // Just the one separating blank is removed. Any further blanks belong to the value, which
        // matters for names; the other fields are trimmed when they are used.
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        if (expect == Expect::filetype) {
            const std::string_view type = trimmed(value);
            if (key != "Filetype") {
                return refuse(number, "expected 'Filetype: IR signals file', not '" +
                                          escape_controls(line) + "'");
            }
            if (type != SIGNALS_FILETYPE && type != LIBRARY_FILETYPE) {
                return refuse(number, "Filetype '" + escape_controls(type) +
                                          "' is no Flipper file of infrared signals");
            }
            expect = Expect::version;
        } else if (expect == Expect::version) {
            if (key != "Version" || trimmed(value) != "1") {
                return refuse(number, "expected 'Version: 1', not '" + escape_controls(line) + "'");
            }
            expect = Expect::signals;
        } else if (key == "name") {
            // Each "name" line starts a new signal, so a name can never count as a duplicate key,
            // and all later fields belong to this one.
            signals.emplace_back();
            signals.back().code.name = std::string(value);
            signals.back().code.line = number;
        } else if (signals.empty()) {
            result.notes.push_back("line " + std::to_string(number) + ": '" +
                                   escape_controls(key) +
                                   "' before the first signal's name is passed over");
        } else {
            static const char* const KEYS[] = {"type",      "protocol",   "address", "command",
                                               "frequency", "duty_cycle", "data"};
            bool known = false;
            for (const char* k : KEYS) known = known || key == k;
            SignalFields& s = signals.back();
            if (!known) {
                result.notes.push_back("line " + std::to_string(number) + ": unknown key '" +
                                       escape_controls(key) + "' of " +
                                       escape_controls(s.code.name) + " passed over");
            } else if (s.value(key.c_str()) != nullptr) {
                // Remembers the first repeated key only; the second value is dropped, and
                // finish_signal turns this into the signal's error.
                if (s.duplicate.empty()) s.duplicate = key;
            } else {
                s.fields.emplace_back(key, std::string(value));
                s.lines.push_back(number);
            }
        }
    }
    result.last_line = number;
    // The content ended before both header lines were seen.
    if (expect != Expect::signals) {
        return refuse(number, expect == Expect::filetype ? "no 'Filetype: IR signals file'"
                                                         : "no 'Version: 1'");
    }
    for (const SignalFields& s : signals) result.codes.push_back(finish_signal(s, result.notes));
    result.ok = true;
    return true;
}

namespace {

// The parsed signal a code is written as: its reading's, or that of the
// frames of its signal; false when the Flipper has no protocol for either.
bool parsed_of(const NamedSignal& code, FlipperParsed& parsed) {
    // A reading that was given settles the matter: if it has no Flipper equivalent, the frames are
    // not tried and the code goes out raw.
    if (!code.reading.empty()) return flipper_parsed(code.reading, parsed);
    CodeFrames frames;
    std::string why;
    return code_frames(code.signal, frames, why) && flipper_parsed(frames.reading, parsed);
}

}  // namespace

// Writes the codes in order and stops at the first that cannot be expressed. `out` then still
// holds the header and the earlier codes, so it is only usable when the result is true.
bool write_flipper(const std::vector<NamedSignal>& codes, std::string& out,
                   std::vector<std::string>& notes, std::string& why) {
    out = "Filetype: IR signals file\nVersion: 1\n";
    char text[64];
    for (const NamedSignal& code : codes) {
        // A line break in a name would end its line early and let the rest be read as further
        // fields.
        if (code.name.empty() || has_control_character(code.name)) {
            why = "the name '" + escape_controls(code.name) +
                  "' is empty or holds a control character; a Flipper name is one line";
            return false;
        }
        out += "#\nname: " + code.name + "\n";
        FlipperParsed parsed;
        if (parsed_of(code, parsed)) {
            out += "type: parsed\nprotocol: " + parsed.protocol + "\n";
            for (const char* key : {"address", "command"}) {
                const uint32_t v = key[0] == 'a' ? parsed.address : parsed.command;
                std::snprintf(text, sizeof text, "%s: %02X %02X %02X %02X\n", key, v & 0xFF,
                              (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
                out += text;
            }
            continue;
        }
        const std::vector<uint32_t>& d = code.signal.durations_us;
        // Reached when no parsed form exists, so without durations there is nothing left to write.
        if (d.empty()) {
            why = code.name + ": the Flipper has no protocol for " +
                  (code.reading.empty() ? std::string("it") : code.reading.protocol) +
                  ", and the code has no durations to write raw";
            return false;
        }
        if (d.size() > FLIPPER_MAX_DURATIONS) {
            why = code.name + " has " + std::to_string(d.size()) +
                  " durations; a Flipper raw signal holds at most 1024";
            return false;
        }
        uint32_t hz = code.signal.carrier_hz;
        if (hz == 0) {
            hz = ASSUMED_CARRIER_HZ;
            notes.push_back(code.name + ": no carrier known; " + std::to_string(hz) +
                            " Hz written");
        }
        if (hz < FLIPPER_MIN_CARRIER_HZ || hz > FLIPPER_MAX_CARRIER_HZ) {
            why = code.name + ": a carrier of " + std::to_string(hz) +
                  " Hz is outside the Flipper's 10 kHz to 1 MHz";
            return false;
        }
        const double duty =
            code.duty_cycle > 0 && code.duty_cycle <= 1 ? code.duty_cycle : FLIPPER_DUTY_CYCLE;
        // The checks above bound the length: at most 7 digits of hertz and a duty cycle of 8
        // characters make 55 characters, within the 64 of `text`.
        std::snprintf(text, sizeof text,
                      "type: raw\nfrequency: %u\nduty_cycle: %f\ndata:", unsigned(hz), duty);
        out += text;
        for (uint32_t us : d) out += " " + std::to_string(us);
        out += "\n";
    }
    return true;
}

// ---------------------------------------------------------------------------
// The row.

namespace {

bool read_flipper_code(std::string_view content, const ReadRequest& request, LoadedSignal& out,
                       IrError& error) {
    return read_remote_code(read_flipper, content, request, out, error);
}

// Builds the complete text in memory first, so a refused code leaves the output file untouched and
// passes on no notes.
bool write_flipper_codes(const std::vector<NamedSignal>& codes, const WriteOptions& options,
                         std::FILE* out, std::string& why) {
    std::string text;
    std::vector<std::string> notes;
    if (!write_flipper(codes, text, notes, why)) return false;
    if (options.notes != nullptr) options.notes->insert(options.notes->end(), notes.begin(), notes.end());
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

// Treats a lone signal as a remote of one, named by options.code_name. No reading is supplied, so
// parsed_of goes by the signal's frames; an empty name is refused by write_flipper.
bool write_flipper_signal(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                          std::string& why) {
    return write_flipper_codes({{options.code_name, signal}}, options, out, why);
}

const RemoteWriter FLIPPER_REMOTE = {write_flipper_codes};

}  // namespace

// A const object at namespace scope is private to its source file by default; `extern` makes it
// visible to others. The values are matched to the fields by position, so their order must follow
// SignalFormat.
extern const SignalFormat FLIPPER_FORMAT = {
    "flipper",                                     // name
    "Flipper infrared file",                       // title
    "Flipper Zero's .ir files of named signals",   // help
    "ir",                                          // extension
    looks_like_flipper,
    12,  // rank: a first line "Filetype:" is no other format's
    read_flipper_code,
    write_flipper_signal,
    &FLIPPER_REMOTE,
    read_flipper,
    true,  // assumes_carrier
};
