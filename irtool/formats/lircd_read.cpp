// Reading lircd.conf remotes, raw and decoded, by LIRC's line rules and
// the header of decoded codes; lircd.cpp writes them.
#include "irtool/formats/lircd_read.h"

#include <algorithm>
#include <iterator>

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/lircd_decoded.h"
#include "irtool/formats/remote.h"
#include "irtool/irp/expression.h"
#include "platform/numbers.h"

namespace {

// A number of lircd.conf as LIRC reads it: decimal, 0x hexadecimal or,
// after a leading 0, octal.
bool lirc_number(std::string_view word, uint64_t& value) {
    // "0x1F" gives 31, "017" gives 15 and "17" gives 17. The length tests keep a lone "0" decimal,
    // and a bare "0x" does not count as hexadecimal.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        return parse_whole(word.substr(2), value, 16);
    }
    if (word.size() > 1 && word[0] == '0') return parse_whole(word.substr(1), value, 8);
    return parse_whole(word, value);
}

// What the header of a remote of decoded codes says, as LIRC reads it.
struct DecodedHeader {
    LircLayout layout;
    std::string protocol;  // the protocol flag, as given: "SPACE_ENC", "RC5", ...
    bool reverse = false;  // REVERSE: each part sent least significant bit first
    int bits = 0, pre_data_bits = 0, post_data_bits = 0;
    uint64_t pre_data = 0, post_data = 0;
    int toggle_bit = 0;  // toggle_bit, repeat_bit: from the first bit sent, from 1
    // Stays 0 until a bits line is met; finish_header then reports a bad total at that line rather
    // than at "begin codes".
    size_t bits_line = 0;

    // The code `value` with pre_data and post_data, as one number of all
    // bits, the first sent the most significant.
    uint64_t whole(uint64_t value) const {
        // Cuts a value to its own n bits before it is joined, so that excess high bits cannot
        // spill into the part before it. A width of 64 is handled apart because shifting a 64-bit
        // number by 64 is undefined. The reversal works within the part, so the order of the three
        // parts stays the same.
        auto part = [&](uint64_t v, int n) {
            v &= n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
            return reverse ? irp::reverse_bits(v, n) : v;
        };
        const int total = pre_data_bits + bits + post_data_bits;
        // Joined in sending order: pre_data, the code, post_data. With pre_data 0x5 of 4 bits and
        // a code 0x1A3 of 8 bits, not reversed, the code is cut to 0xA3 and the result is 0x5A3.
        uint64_t all = part(pre_data, pre_data_bits);
        // A part of 64 bits replaces what came before instead of shifting it out, since that shift
        // would be undefined. Nothing is lost: finish_header has refused a total over 64, so the
        // other parts then have no bits.
        all = bits >= 64 ? part(value, bits) : all << bits | part(value, bits);
        all = post_data_bits >= 64 ? part(post_data, post_data_bits)
                                   : all << post_data_bits | part(post_data, post_data_bits);
        return total >= 64 ? all : all & ((uint64_t(1) << total) - 1);
    }
};

// The protocol flags this reads, and the flags that change only what a
// held button sends.
bool known_flag(const std::string& flag, bool& protocol) {
    static const char* const PROTOCOLS[] = {"RAW_CODES", "SPACE_ENC", "SHIFT_ENC",
                                            "RC5",       "RC6",       "RCMM"};
    static const char* const OTHERS[] = {"CONST_LENGTH", "REVERSE", "NO_HEAD_REP", "NO_FOOT_REP",
                                         "REPEAT_HEADER"};
    // `protocol` is set on every call, also when the flag is unknown. The comparison is of whole
    // strings and case-sensitive.
    protocol = std::find(std::begin(PROTOCOLS), std::end(PROTOCOLS), flag) != std::end(PROTOCOLS);
    return protocol || std::find(std::begin(OTHERS), std::end(OTHERS), flag) != std::end(OTHERS);
}

// Takes the header line `key` with its words into `h`; false, with
// `error`, when its value is not what LIRC takes.
bool header_line(std::string_view key, const std::vector<std::string_view>& words, size_t number,
                 DecodedHeader& h, LoadedSignal& out, IrError& error) {
    // Only the leading words that are numbers are kept: "9000 4500 x" gives two and "x 9000" gives
    // none. The helpers below judge a line by this list, so trailing words that are not numbers
    // are passed over.
    std::vector<uint64_t> numbers;
    for (std::string_view word : words) {
        uint64_t n = 0;
        if (!lirc_number(word, n)) break;
        numbers.push_back(n);
    }
    auto wants = [&](size_t count) {
        // The count is compared first, so front() is not reached on an empty list. The 32-bit
        // limit is there because small() and pair() narrow the number to uint32_t.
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
        // A missing number and one over 64 end in the same message, which replaces the one wants()
        // has written. The limit also keeps the sum of the three widths within 192, far from
        // overflowing an int.
        if (!wants(1) || numbers[0] > 64) {
            return fail(error, number, std::string(key) + " needs 0 to 64 bits");
        }
        n = int(numbers[0]);
        return true;
    };
    LircLayout& l = h.layout;
    uint32_t n = 0;
    if (key == "flags") {
        // The words are joined without spaces, so "SPACE_ENC | REVERSE" and "SPACE_ENC|REVERSE"
        // read alike. Flags parted by a space alone run together into one unknown flag and are
        // refused.
        std::string flags;
        for (std::string_view word : words) flags += std::string(word);
        // The last flag has no bar after it, so the end of the text stands in for one; start then
        // becomes size + 1, which ends the loop. Empty flags, as in "A||B" or after a closing bar,
        // are skipped.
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
            // Where several protocol flags are given, the last one counts.
            if (protocol) h.protocol = flag;
            if (flag == "CONST_LENGTH") l.const_length = true;
            if (flag == "REVERSE") h.reverse = true;
        }
        return true;
    }
    if (key == "frequency") {
        // The carrier is parsed from the word itself by set_carrier, not taken from `numbers`, so
        // the line must hold exactly one word.
        if (words.size() != 1) return fail(error, number, "frequency needs one number of hertz");
        return set_carrier(out, error, number, words[0]);
    }
    if (key == "bits") {
        // Noted before the value is checked, and overwritten by a later bits line.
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
    // Both keys fill the same field, so the later line wins. The position is not checked here
    // because the total number of bits may not be known yet; finish_header ignores one outside the
    // code.
    if (key == "toggle_bit" || key == "repeat_bit") {
        if (!small(n)) return false;
        h.toggle_bit = int(n);
        return true;
    }
    if (key == "toggle_bit_mask" || key == "rc6_mask") {
        // A mask may use all 64 bits, so only its presence is checked and wants(), with its 32-bit
        // limit, is not asked.
        if (numbers.empty()) return fail(error, number, std::string(key) + " needs a number");
        (key == "rc6_mask" ? l.rc6_mask : l.toggle_bit_mask) = numbers[0];
        return true;
    }
    if (key == "eps" || key == "aeps" || key == "min_repeat" || key == "duty_cycle") {
        if (!small(n)) return false;
        if (key == "eps") l.eps_percent = int(n);
        if (key == "aeps") l.aeps_us = int(n);
        // Larger counts are cut, not refused: 500 becomes 100.
        if (key == "min_repeat") l.min_repeat = int(std::min<uint32_t>(n, 100));
        // A percentage becomes a fraction, 33 giving 0.33. Zero or more than 100 is stored as 0
        // and is no error.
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
    // A remote whose code has no bits of its own is refused even when pre_data or post_data has
    // some. The upper limit is what lets DecodedHeader::whole() hold a frame in one 64-bit number.
    if (h.bits == 0 || total > 64) {
        return fail(
            error, h.bits_line != 0 ? h.bits_line : line,
            "a remote of decoded codes needs 1 to 64 bits in all, not " + std::to_string(total));
    }
    // This has to come before the check for parts of 0 us, which would also catch these remotes
    // but with a less telling message. With a header present, pulses of 0 fall through to that
    // check.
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
    // SHIFT_ENC shares the RC5 coding. A remote with no protocol flag falls to space encoding, and
    // l.protocol is then filled with "SPACE_ENC" to match.
    l.coding = p == "RC5" || p == "SHIFT_ENC" ? LircCoding::rc5
               : p == "RC6"                   ? LircCoding::rc6
               : p == "RCMM"                  ? LircCoding::rcmm
                                              : LircCoding::space_enc;
    l.protocol = p.empty() ? "SPACE_ENC" : p;
    l.bits = total;
    l.pre_bits = h.pre_data_bits;
    l.post_bits = h.post_data_bits;
    // Turns a position counted from the first bit sent into a mask: with 13 bits in all,
    // toggle_bit 2 gives 1 << 11, or 0x800. A mask given in the file takes precedence. The range
    // test keeps the shift between 0 and 63, and this must come before the RC6 default below,
    // which copies the mask.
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
    // The text is kept beside the reader because next() finds a line's first column by comparing
    // pointers into it. Both hold views, so the caller's text must outlive this object and the
    // words it gives out.
    explicit LircLines(std::string_view content) : content_(content), lines_(content, false) {}

    bool next() {
        while (lines_.next()) {
            // The first word is looked at through a copy, so that it is still there for the caller
            // to read.
            LineReader peek = lines_;
            std::string_view first;
            peek.word(first);
            // The start of the text is tested first, because there is no byte before it to compare
            // with a line feed.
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
        // By now the reader has moved past the '#' word, so `ended_` must be kept or the next call
        // would return words from inside the comment. `word` still holds the '#' word when this
        // returns false, and callers must not use it as a value.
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
        // The whole object is copied, `ended_` included, so asking does not use up a word. A
        // trailing comment counts as nothing more.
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

}  // namespace

// A line that opens with "begin remote", in any case.
bool recognise_lircd(std::string_view text) {
    auto opens_remote = [&](size_t at) {
        if (!word_starts_at(text, at, true)) return false;
        LineReader line(text.substr(at), true);
        std::string_view first, second;
        return line.next() && line.word(first) && is_word(first, "begin") && line.word(second) &&
               is_word(second, "remote");
    };
    // The byte search takes one exact byte, hence a pass for each case of the first letter. The
    // words themselves are compared by is_word.
    return any_byte_where(text, 'b', opens_remote) || any_byte_where(text, 'B', opens_remote);
}

// Works as a small state machine: outside, in the remote, in a block of raw_codes or codes, back
// in the remote, done. It stops at the first "end remote", so later remotes are not looked at. Any
// error returns at once, possibly with some codes already in `remote`, so callers must go by the
// result and not by the list.
bool read_lircd_remote(std::string_view content, RemoteRead& remote) {
    remote = RemoteRead{};
    IrError& error = remote.error;
    LoadedSignal out;  // the remote's carrier and duty cycle
    enum class Where { outside, remote, raw_codes, codes, done } where = Where::outside;
    std::vector<RemoteCode>& codes = remote.codes;
    std::vector<uint64_t> values;  // of the decoded codes
    DecodedHeader header;
    bool decoded = false;
    // A reference, so the caller too learns the last line read, which serves for errors that
    // belong to no single line.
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
            // The pointer is null only when no code has been named yet. In that case the first
            // word is not a number, or the check above would have returned, so the loop fails
            // before it uses the pointer.
            std::vector<uint32_t>* durations = codes.empty() ? nullptr : &codes.back().durations_us;
            // The first word is already read, so the body runs before the next is fetched.
            // Durations gather over lines: "9000 4500" followed by "560 560" gives the code four.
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
            // The number decides what an indented '#' means: "# 0x1F" is a code named "#", while
            // "# volume keys" is skipped as a comment. Any words after the number are left unread.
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
        // A failed read can leave a '#' word in `second`; clearing it keeps a comment from being
        // matched or quoted below.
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
                // The header is completed here, so the bit counts and the timings of one and zero
                // must stand before "begin codes"; otherwise the remote is refused.
                if (!finish_header(header, number, error)) return false;
                decoded = true;
                where = Where::codes;
            } else if (is_word(first, "begin")) {
                return fail(
                    error, number,
                    "begin " + escape_controls(second) + ": a remote holds codes or raw_codes");
            } else if (is_word(first, "end") && is_word(second, "remote")) {
                where = Where::done;
            } else {
                // `second` has already been taken off the line, so it is put back in front of the
                // rest to give header_line all the words in order.
                std::vector<std::string_view> words;
                if (has_second) words.push_back(second);
                for (std::string_view more; lines.word(more);) words.push_back(more);
                if (!header_line(first, words, number, header, out, error)) return false;
            }
        } else if (is_word(first, "end")) {
            uint64_t value = 0;
            // "end 0x10" is a code, whereas "end codes" fails the number test and closes the
            // block. With a further word, as in "end 5 6", it is neither and is refused.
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
                return fail(
                    error, number,
                    where == Where::raw_codes
                        ? "expected a duration in microseconds or 'name', not '" +
                              escape_controls(first) + "'"
                        : "expected 'end codes', not 'end " + escape_controls(second) + "'");
            }
        } else {
            // Only a "name" line inside raw_codes gets here, the other cases having been dealt
            // with above. A comment after the name is allowed, since more() does not count it.
            if (!has_second || lines.more()) {
                return fail(error, number, "a code's name is one word");
            }
            // The code starts without durations; the lines that follow append to it as the last in
            // the list.
            codes.emplace_back();
            codes.back().name = std::string(second);
            codes.back().line = number;
        }
    }
    // The text ran out before "end remote". The state tells which closing line is missing, the
    // innermost one first.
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
        // Set after the whole remote is read, so a frequency or duty_cycle line applies to all
        // codes, even when it follows their block.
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
    // Passes read_lircd_remote on as the way to read the remote, so a single code goes through the
    // same parsing and checks as a whole remote.
    return read_remote_code(read_lircd_remote, content, request, out, error);
}
