#include "irtool/formats/lircd.h"

#include <algorithm>
#include <iterator>

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/lircd_decoded.h"
#include "irtool/formats/readings.h"
#include "irtool/formats/remote.h"
#include "platform/numbers.h"

namespace {

// A line that opens with "begin remote", in any case.
bool recognise_lircd(std::string_view text) {
    auto opens_remote = [&](size_t at) {
        if (!word_starts_at(text, at, true)) return false;
        LineReader line(text.substr(at), true);
        std::string_view first, second;
        return line.next() && line.word(first) && is_word(first, "begin") && line.word(second) &&
               is_word(second, "remote");
    };
    return any_byte_where(text, 'b', opens_remote) || any_byte_where(text, 'B', opens_remote);
}

// A number of lircd.conf as LIRC reads it: decimal, 0x hexadecimal or,
// after a leading 0, octal.
bool lirc_number(std::string_view word, uint64_t& value) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        return parse_whole(word.substr(2), value, 16);
    }
    if (word.size() > 1 && word[0] == '0') return parse_whole(word.substr(1), value, 8);
    return parse_whole(word, value);
}

uint64_t reversed_bits(uint64_t value, int bits) {
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((value >> i) & 1) << (bits - 1 - i);
    return r;
}

// What the header of a remote of decoded codes says, as LIRC reads it.
struct DecodedHeader {
    LircLayout layout;
    std::string protocol;  // the protocol flag, as given: "SPACE_ENC", "RC5", ...
    bool reverse = false;  // REVERSE: each part sent least significant bit first
    int bits = 0, pre_data_bits = 0, post_data_bits = 0;
    uint64_t pre_data = 0, post_data = 0;
    int toggle_bit = 0;  // toggle_bit, repeat_bit: from the first bit sent, from 1
    size_t bits_line = 0;

    // The code `value` with pre_data and post_data, as one number of all
    // bits, the first sent the most significant.
    uint64_t whole(uint64_t value) const {
        auto part = [&](uint64_t v, int n) {
            v &= n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
            return reverse ? reversed_bits(v, n) : v;
        };
        const int total = pre_data_bits + bits + post_data_bits;
        uint64_t all = part(pre_data, pre_data_bits);
        all = bits >= 64 ? part(value, bits) : all << bits | part(value, bits);
        all = post_data_bits >= 64 ? part(post_data, post_data_bits)
                                   : all << post_data_bits | part(post_data, post_data_bits);
        return total >= 64 ? all : all & ((uint64_t(1) << total) - 1);
    }
};

// The protocol flags this reads, and the flags that change only what a
// held button sends.
bool known_flag(const std::string& flag, bool& protocol) {
    static const char* const PROTOCOLS[] = {"RAW_CODES", "SPACE_ENC", "SHIFT_ENC", "RC5", "RC6",
                                            "RCMM"};
    static const char* const OTHERS[] = {"CONST_LENGTH", "REVERSE", "NO_HEAD_REP", "NO_FOOT_REP",
                                         "REPEAT_HEADER"};
    protocol = std::find(std::begin(PROTOCOLS), std::end(PROTOCOLS), flag) != std::end(PROTOCOLS);
    return protocol ||
           std::find(std::begin(OTHERS), std::end(OTHERS), flag) != std::end(OTHERS);
}

// Takes the header line `key` with its words into `h`; false, with
// `error`, when its value is not what LIRC takes.
bool header_line(std::string_view key, const std::vector<std::string_view>& words, size_t number,
                 DecodedHeader& h, LoadedSignal& out, IrError& error) {
    std::vector<uint64_t> numbers;
    for (std::string_view word : words) {
        uint64_t n = 0;
        if (!lirc_number(word, n)) break;
        numbers.push_back(n);
    }
    auto wants = [&](size_t count) {
        if (numbers.size() >= count && numbers.front() <= UINT32_MAX) return true;
        return fail(error, number,
                    std::string(key) + " needs " + (count == 1 ? "a number" : "two numbers"));
    };
    auto pair = [&](LircPair& p) {
        if (!wants(2) || numbers[1] > UINT32_MAX) return false;
        p = {uint32_t(numbers[0]), uint32_t(numbers[1])};
        return true;
    };
    auto small = [&](uint32_t& n) {
        if (!wants(1)) return false;
        n = uint32_t(numbers[0]);
        return true;
    };
    auto bit_count = [&](int& n) {
        if (!wants(1) || numbers[0] > 64) {
            return fail(error, number, std::string(key) + " needs 0 to 64 bits");
        }
        n = int(numbers[0]);
        return true;
    };
    LircLayout& l = h.layout;
    uint32_t n = 0;
    if (key == "flags") {
        std::string flags;
        for (std::string_view word : words) flags += std::string(word);
        for (size_t start = 0; start <= flags.size();) {
            size_t bar = flags.find('|', start);
            if (bar == std::string::npos) bar = flags.size();
            const std::string flag = flags.substr(start, bar - start);
            start = bar + 1;
            if (flag.empty()) continue;
            bool protocol = false;
            if (!known_flag(flag, protocol)) {
                return fail(error, number,
                            "flags " + escape_controls(flags) + ": " + escape_controls(flag) +
                                " is not read; the remotes read are of RAW_CODES, SPACE_ENC, "
                                "SHIFT_ENC, RC5, RC6 or RCMM");
            }
            if (protocol) h.protocol = flag;
            if (flag == "CONST_LENGTH") l.const_length = true;
            if (flag == "REVERSE") h.reverse = true;
        }
        return true;
    }
    if (key == "frequency") {
        if (words.size() != 1) return fail(error, number, "frequency needs one number of hertz");
        return set_carrier(out, error, number, words[0]);
    }
    if (key == "bits") {
        h.bits_line = number;
        return bit_count(h.bits);
    }
    if (key == "pre_data_bits") return bit_count(h.pre_data_bits);
    if (key == "post_data_bits") return bit_count(h.post_data_bits);
    if (key == "pre_data" || key == "post_data") {
        if (!wants(1)) return true;
        (key == "pre_data" ? h.pre_data : h.post_data) = numbers[0];
        return true;
    }
    if (key == "toggle_bit" || key == "repeat_bit") {
        if (!small(n)) return false;
        h.toggle_bit = int(n);
        return true;
    }
    if (key == "toggle_bit_mask" || key == "rc6_mask") {
        if (numbers.empty()) return fail(error, number, std::string(key) + " needs a number");
        (key == "rc6_mask" ? l.rc6_mask : l.toggle_bit_mask) = numbers[0];
        return true;
    }
    if (key == "eps" || key == "aeps" || key == "min_repeat" || key == "duty_cycle") {
        if (!small(n)) return false;
        if (key == "eps") l.eps_percent = int(n);
        if (key == "aeps") l.aeps_us = int(n);
        if (key == "min_repeat") l.min_repeat = int(std::min<uint32_t>(n, 100));
        if (key == "duty_cycle") out.duty_cycle = n > 0 && n <= 100 ? n / 100.0 : 0;
        return true;
    }
    if (key == "header") return pair(l.header);
    if (key == "one") return pair(l.one);
    if (key == "zero") return pair(l.zero);
    if (key == "two") return pair(l.two);
    if (key == "three") return pair(l.three);
    if (key == "pre") return pair(l.pre);
    if (key == "post") return pair(l.post);
    if (key == "repeat") return pair(l.repeat);
    if (key == "plead") return small(l.plead_us);
    if (key == "ptrail") return small(l.ptrail_us);
    if (key == "gap") return small(l.gap_us);
    // Other lines (name, foot, repeat_gap, ignore_mask, ...) change nothing
    // of what one press sends.
    return true;
}

// The layout of all bits of the remote, once its header is read.
bool finish_header(DecodedHeader& h, size_t line, IrError& error) {
    LircLayout& l = h.layout;
    const int total = h.pre_data_bits + h.bits + h.post_data_bits;
    if (h.bits == 0 || total > 64) {
        return fail(error, h.bits_line != 0 ? h.bits_line : line,
                    "a remote of decoded codes needs 1 to 64 bits in all, not " +
                        std::to_string(total));
    }
    if (!l.header.present() && l.one.pulse_us == 0 && l.zero.pulse_us == 0) {
        return fail(error, line,
                    "one and zero send no pulse: the codes are a receiver's own, without the "
                    "timings of infrared");
    }
    if (l.one.pulse_us == 0 || l.one.space_us == 0 || l.zero.pulse_us == 0 ||
        l.zero.space_us == 0) {
        return fail(error, line, "one and zero with a part of 0 us are not read");
    }
    const std::string& p = h.protocol;
    l.coding = p == "RC5" || p == "SHIFT_ENC" ? LircCoding::rc5
               : p == "RC6"                   ? LircCoding::rc6
               : p == "RCMM"                  ? LircCoding::rcmm
                                              : LircCoding::space_enc;
    l.protocol = p.empty() ? "SPACE_ENC" : p;
    l.bits = total;
    l.pre_bits = h.pre_data_bits;
    l.post_bits = h.post_data_bits;
    if (h.toggle_bit > 0 && h.toggle_bit <= total && l.toggle_bit_mask == 0) {
        l.toggle_bit_mask = uint64_t(1) << (total - h.toggle_bit);
    }
    // An RC6 remote's double-length trailer, where the file names none, is
    // its toggle.
    if (l.coding == LircCoding::rc6 && l.rc6_mask == 0) l.rc6_mask = l.toggle_bit_mask;
    return true;
}

// The lines of a lircd.conf as LIRC reads them: a line that opens with '#'
// in its first column is a comment, and after a line's first word a word
// that opens with '#' ends the line (so that "KEY_#" and an indented "#"
// are codes' names).
class LircLines {
public:
    explicit LircLines(std::string_view content) : content_(content), lines_(content, false) {}

    bool next() {
        while (lines_.next()) {
            LineReader peek = lines_;
            std::string_view first;
            peek.word(first);
            const bool column_one = first.data() == content_.data() || first.data()[-1] == '\n';
            if (first[0] == '#' && column_one) continue;
            first_ = true;
            ended_ = false;
            return true;
        }
        return false;
    }
    bool number_word(std::string_view& word, uint32_t& value, bool& number) {
        if (ended_ || !lines_.number_word(word, 0, value, number)) return false;
        if (!first_ && word[0] == '#') {
            ended_ = true;
            return false;
        }
        first_ = false;
        return true;
    }
    bool word(std::string_view& word) {
        uint32_t value;
        bool number;
        return number_word(word, value, number);
    }
    bool more() {
        LircLines copy = *this;
        std::string_view word;
        return copy.word(word);
    }
    size_t number() const { return lines_.number(); }

private:
    std::string_view content_;
    LineReader lines_;
    bool first_ = true;
    bool ended_ = false;
};

bool read_lircd_remote(std::string_view content, RemoteRead& remote) {
    remote = RemoteRead{};
    IrError& error = remote.error;
    LoadedSignal out;  // the remote's carrier and duty cycle
    enum class Where { outside, remote, raw_codes, codes, done } where = Where::outside;
    std::vector<RemoteCode>& codes = remote.codes;
    std::vector<uint64_t> values;  // of the decoded codes
    DecodedHeader header;
    bool decoded = false;
    size_t& last_line = remote.last_line;
    LircLines lines(content);
    std::string_view first, second, word;
    while (where != Where::done && lines.next()) {
        const size_t number = lines.number();
        last_line = number;
        uint32_t us = 0;
        bool is_number = false;
        lines.number_word(first, us, is_number);
        // An indented line that opens with '#' is a comment, but in codes
        // where a number follows: a code of that name.
        if (first[0] == '#' && where != Where::codes) continue;
        if (where == Where::raw_codes && !is_word(first, "end") && !is_word(first, "name")) {
            // A line of durations, the bulk of the file.
            if (is_number && codes.empty()) {
                return fail(error, number, "a duration before the first code's name");
            }
            word = first;
            std::vector<uint32_t>* durations = codes.empty() ? nullptr : &codes.back().durations_us;
            do {
                if (!is_number) {
                    return fail(error, number,
                                "expected a duration in microseconds or 'name', not '" +
                                    escape_controls(word) + "'");
                }
                durations->push_back(us);
            } while (lines.number_word(word, us, is_number));
            continue;
        }
        if (where == Where::codes && !is_word(first, "end")) {
            second = std::string_view();
            // NAME VALUE: a code, and LIRC's later values of it not sent
            // by a first press.
            uint64_t value = 0;
            const bool named = lines.word(second) && lirc_number(second, value);
            if (!named && first[0] == '#') continue;  // a comment
            if (!named) {
                return fail(error, number,
                            "expected a code's name and its number, not '" +
                                escape_controls(first) + (second.empty() ? "" : " ...") + "'");
            }
            codes.emplace_back();
            codes.back().name = std::string(first);
            codes.back().line = number;
            values.push_back(value);
            continue;
        }
        const bool has_second = lines.word(second);
        if (!has_second) second = std::string_view();
        if (where == Where::outside) {
            if (!is_word(first, "begin") || !is_word(second, "remote")) {
                return fail(error, number,
                            "expected 'begin remote', not '" + escape_controls(first) + "'");
            }
            where = Where::remote;
        } else if (where == Where::remote) {
            if (is_word(first, "begin") && is_word(second, "raw_codes")) {
                where = Where::raw_codes;
            } else if (is_word(first, "begin") && is_word(second, "codes")) {
                if (header.protocol == "RAW_CODES") {
                    return fail(error, number, "begin codes in a remote of RAW_CODES");
                }
                if (!finish_header(header, number, error)) return false;
                decoded = true;
                where = Where::codes;
            } else if (is_word(first, "begin")) {
                return fail(error, number,
                            "begin " + escape_controls(second) +
                                ": a remote holds codes or raw_codes");
            } else if (is_word(first, "end") && is_word(second, "remote")) {
                where = Where::done;
            } else {
                std::vector<std::string_view> words;
                if (has_second) words.push_back(second);
                for (std::string_view more; lines.word(more);) words.push_back(more);
                if (!header_line(first, words, number, header, out, error)) return false;
            }
        } else if (is_word(first, "end")) {
            uint64_t value = 0;
            if (where == Where::codes && lirc_number(second, value) && !lines.more()) {
                // A code named "end".
                codes.emplace_back();
                codes.back().name = std::string(first);
                codes.back().line = number;
                values.push_back(value);
            } else if (where == Where::raw_codes ? is_word(second, "raw_codes")
                                                 : is_word(second, "codes")) {
                where = Where::remote;
            } else {
                return fail(error, number,
                            where == Where::raw_codes
                                ? "expected a duration in microseconds or 'name', not '" +
                                      escape_controls(first) + "'"
                                : "expected 'end codes', not 'end " + escape_controls(second) +
                                      "'");
            }
        } else {
            if (!has_second || lines.more()) {
                return fail(error, number, "a code's name is one word");
            }
            codes.emplace_back();
            codes.back().name = std::string(second);
            codes.back().line = number;
        }
    }
    if (where != Where::done) {
        return fail(error, last_line,
                    where == Where::outside     ? std::string("no 'begin remote'")
                    : where == Where::raw_codes ? std::string("no 'end raw_codes'")
                    : where == Where::codes     ? std::string("no 'end codes'")
                                                : std::string("no 'end remote'"));
    }
    if (codes.empty()) return fail(error, last_line, "the remote has no code");
    for (size_t i = 0; i < codes.size(); ++i) {
        RemoteCode& code = codes[i];
        code.carrier_hz = out.signal.carrier_hz;
        code.duty_cycle = out.duty_cycle;
        // As the raw codes, without the gap after the frame.
        if (decoded) code.durations_us = lirc_frame_runs(header.layout, header.whole(values[i]));
    }
    remote.ok = true;
    return true;
}

bool read_lircd(std::string_view content, const ReadRequest& request, LoadedSignal& out,
                IrError& error) {
    return read_remote_code(read_lircd_remote, content, request, out, error);
}

}  // namespace

uint32_t lircd_gap_us(const std::vector<NamedSignal>& codes) {
    bool found = false;
    uint32_t gap = LIRCD_DEFAULT_GAP_US;
    for (const NamedSignal& code : codes) {
        const std::vector<uint32_t>& d = code.signal.durations_us;
        if (d.empty() || d.size() % 2 == 1) continue;
        gap = found ? std::min(gap, d.back()) : d.back();
        found = true;
    }
    return gap;
}

void write_lircd_remote(const std::vector<NamedSignal>& codes, std::FILE* out,
                        const std::string& remote, const std::string& why_raw,
                        const std::vector<std::string>* names) {
    const uint32_t carrier = codes.empty() ? 0 : codes.front().signal.carrier_hz;
    std::fputs("# Raw codes written by quivox-ir\n", out);
    if (!why_raw.empty()) std::fprintf(out, "# Not decoded: %s\n", why_raw.c_str());
    std::fprintf(out,
                 "begin remote\n"
                 "\n"
                 "  name  %s\n"
                 "  flags RAW_CODES\n"
                 "  eps            30\n"
                 "  aeps          100\n"
                 "  frequency   %lu\n"
                 "  gap      %lu\n"
                 "\n"
                 "  begin raw_codes\n",
                 remote.c_str(), static_cast<unsigned long>(carrier),
                 static_cast<unsigned long>(lircd_gap_us(codes)));
    for (size_t i = 0; i < codes.size(); ++i) {
        const NamedSignal& code = codes[i];
        const std::string& name = names != nullptr ? (*names)[i] : code.name;
        std::fprintf(out, "\n    name %s\n", name.c_str());
        const std::vector<uint32_t>& d = code.signal.durations_us;
        write_numbers(out, d, through_last_mark(d), {6, "     ", " ", " ", 7});
    }
    std::fputs("\n  end raw_codes\n\nend remote\n", out);
}

namespace {

// That the codes have other carriers than the first, which the remote's is;
// empty when they have not.
std::string carrier_loss(const std::vector<NamedSignal>& codes) {
    if (codes.empty()) return "";
    const uint32_t carrier = codes.front().signal.carrier_hz;
    for (const NamedSignal& code : codes) {
        if (code.signal.carrier_hz != carrier) {
            return "the codes have different carriers: the remote's is the first's, " +
                   std::to_string(carrier) + " Hz";
        }
    }
    return "";
}

}  // namespace

std::vector<std::string> lircd_remote_losses(const std::vector<NamedSignal>& codes) {
    std::vector<std::string> losses;
    if (codes.empty()) return losses;
    const uint32_t gap = lircd_gap_us(codes);
    uint32_t longest_gap = 0;
    for (const NamedSignal& code : codes) {
        const std::vector<uint32_t>& d = code.signal.durations_us;
        if (d.size() % 2 == 0) longest_gap = std::max(longest_gap, d.back());
    }
    const std::string carrier = carrier_loss(codes);
    if (!carrier.empty()) losses.push_back(carrier);
    if (longest_gap > gap) {
        losses.push_back("the codes end on spaces of " + std::to_string(gap) + " to " +
                         std::to_string(longest_gap) + " us: the remote's gap is " +
                         std::to_string(gap) + " us");
    }
    return losses;
}

namespace {

// The names of `codes` as lircd.conf takes them: each one word (other
// bytes than printable ASCII but '#' made '_'), and each once (a name
// given again made NAME_2, NAME_3, ...), with a note for each change.
std::vector<std::string> lircd_names(const std::vector<NamedSignal>& codes,
                                     std::vector<std::string>& notes) {
    std::vector<std::string> names;
    for (const NamedSignal& code : codes) {
        std::string name = code.name;
        for (char& c : name) {
            if (!is_code_name(std::string_view(&c, 1))) c = '_';
        }
        if (name.empty()) name = "_";
        if (name != code.name) {
            notes.push_back("the code '" + escape_controls(code.name) + "' is written as " + name +
                            ": a lircd.conf name is one word");
        }
        const std::string first = name;
        for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n) {
            name = first + "_" + std::to_string(n);
        }
        if (name != first) {
            notes.push_back("another code is named " + first + " already: this one is written as " +
                            name);
        }
        names.push_back(name);
    }
    return names;
}

// The runs of a recorded code's first frame, the space after it and the
// frames of the same code after it.
LircRecording recording_of(const IrSignal& signal, const CodeFrames& frames) {
    const std::vector<uint32_t>& d = signal.durations_us;
    const CodeFrames::Span& first = frames.frames.front();
    LircRecording recording;
    recording.frame_runs.assign(d.begin() + long(first.first_run),
                                d.begin() + long(first.last_run) + 1);
    if (first.last_run + 1 < d.size()) recording.space_after_us = d[first.last_run + 1];
    recording.more_frames = frames.frames.size() - 1;
    return recording;
}

// `codes` as decoded codes of one layout, timed as their recordings are;
// false, with `why`, when they are not.
bool decoded_codes(const std::vector<NamedSignal>& codes, const std::vector<std::string>& names,
                   std::vector<LircCode>& lirc, std::vector<std::string>& notes,
                   std::string& why) {
    std::vector<LircRecording> recordings(codes.size());
    std::vector<const LircRecording*> recorded(codes.size(), nullptr);
    size_t repeats = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        LircCode& c = lirc.emplace_back();
        c.name = names[i];
        CodeReading reading = codes[i].reading;
        if (!reading.empty() && !codes[i].signal.durations_us.empty()) {
            // A code given as a reading, rendered by the protocol file: its
            // frame times the remote as a recording would, the reading
            // naming the code.
            CodeFrames frames;
            std::string unused;
            if (code_frames(codes[i].signal, frames, unused)) {
                recordings[i] = recording_of(codes[i].signal, frames);
                recorded[i] = &recordings[i];
            }
        } else if (reading.empty()) {
            CodeFrames frames;
            if (!code_frames(codes[i].signal, frames, c.why_raw)) continue;
            reading = frames.reading;
            recordings[i] = recording_of(codes[i].signal, frames);
            recorded[i] = &recordings[i];
            repeats += frames.repeat_frames;
        }
        c.decoded = lirc_code_of(reading, c.layout, c.value, c.why_raw);
    }
    if (!lircd_decodable(lirc, why)) return false;
    LircLayout layout = lirc.front().layout;
    std::vector<uint64_t> values;
    for (const LircCode& c : lirc) values.push_back(c.value);
    if (!fit_lirc_layout(layout, values, recorded, why)) return false;
    layout.carrier_hz = codes.front().signal.carrier_hz;
    for (LircCode& c : lirc) {
        const std::string protocol = c.layout.protocol;
        c.layout = layout;
        c.layout.protocol = protocol;
    }
    if (repeats > 0) {
        notes.push_back(std::to_string(repeats) +
                        " repeat frames left out: LIRC sends its remote's repeat while a button "
                        "is held");
    }
    return true;
}

// Whether the remote's name is one word, as lircd.conf needs it; false,
// with `why`, when it is not.
bool remote_name_fits(const WriteOptions& options, std::string& why) {
    if (is_code_name(options.remote_name)) return true;
    why = "the remote's name '" + escape_controls(options.remote_name) +
          "' is not one word of a lircd.conf";
    return false;
}

void pass_notes(const WriteOptions& options, const std::vector<std::string>& notes) {
    if (options.notes != nullptr) {
        options.notes->insert(options.notes->end(), notes.begin(), notes.end());
    }
}

bool write_lircd_codes(const std::vector<NamedSignal>& codes, const WriteOptions& options,
                       std::FILE* out, std::string& why) {
    if (!remote_name_fits(options, why)) return false;
    std::vector<std::string> notes;
    const std::vector<std::string> names = lircd_names(codes, notes);
    std::vector<LircCode> lirc;
    std::string why_raw;
    std::string text;
    if (decoded_codes(codes, names, lirc, notes, why_raw) &&
        write_lircd_decoded(options.remote_name, lirc, text, why_raw)) {
        const std::string carrier = carrier_loss(codes);
        if (!carrier.empty()) notes.push_back(carrier);
        std::fwrite(text.data(), 1, text.size(), out);
    } else {
        for (const std::string& loss : lircd_remote_losses(codes)) notes.push_back(loss);
        write_lircd_remote(codes, out, options.remote_name, why_raw, &names);
    }
    pass_notes(options, notes);
    return true;
}

bool write_lircd(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                 std::string& why) {
    return write_lircd_codes({{options.code_name, signal}}, options, out, why);
}

// The raw remote, asked for: every code as its durations.
bool write_lircd_raw_codes(const std::vector<NamedSignal>& codes, const WriteOptions& options,
                           std::FILE* out, std::string& why) {
    if (!remote_name_fits(options, why)) return false;
    std::vector<std::string> notes;
    const std::vector<std::string> names = lircd_names(codes, notes);
    for (const std::string& loss : lircd_remote_losses(codes)) notes.push_back(loss);
    write_lircd_remote(codes, out, options.remote_name, "", &names);
    pass_notes(options, notes);
    return true;
}

bool write_lircd_raw(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                     std::string& why) {
    return write_lircd_raw_codes({{options.code_name, signal}}, options, out, why);
}

const RemoteWriter LIRCD_REMOTE = {write_lircd_codes};
const RemoteWriter LIRCD_RAW_REMOTE = {write_lircd_raw_codes};

}  // namespace

extern const SignalFormat LIRCD_FORMAT = {
    "lircd",                                                 // name
    "lircd.conf file",                                       // title
    "a lircd.conf remote, decoded where LIRC can describe its codes",  // help
    "lircd",                                                 // extension
    recognise_lircd,
    10,  // rank: first, as a "begin remote" line anywhere makes one
    read_lircd,
    write_lircd,
    &LIRCD_REMOTE,
    read_lircd_remote,
    true,  // assumes_carrier
};

// The same files, written as raw codes whatever their protocol; read as
// lircd (its own files are recognised as lircd.conf).
extern const SignalFormat LIRCD_RAW_FORMAT = {
    "lircd-raw",                          // name
    "lircd.conf file",                    // title
    "a lircd.conf remote of raw codes",   // help
    "lircd",                              // extension
    nullptr,                              // recognised as lircd
    0,                                    // rank
    read_lircd,
    write_lircd_raw,
    &LIRCD_RAW_REMOTE,
    read_lircd_remote,
    true,  // assumes_carrier
};
