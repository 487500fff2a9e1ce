#include "irtool/formats/lircd.h"

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/remote.h"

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

bool read_lircd_remote(std::string_view content, RemoteRead& remote) {
    remote = RemoteRead{};
    IrError& error = remote.error;
    LoadedSignal out;  // the remote's carrier
    enum class Where { outside, remote, raw_codes, done } where = Where::outside;
    std::vector<RemoteCode>& codes = remote.codes;
    size_t& last_line = remote.last_line;
    LineReader lines(content, true);
    std::string_view first, second, word;
    while (where != Where::done && lines.next()) {
        const size_t number = lines.number();
        last_line = number;
        uint32_t us = 0;
        bool is_number = false;
        lines.number_word(first, 0, us, is_number);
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
            } while (lines.number_word(word, 0, us, is_number));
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
            if (is_word(first, "flags")) {
                std::string flags(second);
                while (lines.word(word)) flags += word;
                bool raw = false;
                for (size_t start = 0; start <= flags.size();) {
                    size_t bar = flags.find('|', start);
                    if (bar == std::string::npos) bar = flags.size();
                    if (flags.compare(start, bar - start, "RAW_CODES") == 0) raw = true;
                    start = bar + 1;
                }
                if (!raw) {
                    return fail(
                        error, number,
                        "flags " + escape_controls(flags) + ": only remotes of RAW_CODES are read");
                }
            } else if (is_word(first, "frequency")) {
                if (!has_second || lines.more()) {
                    return fail(error, number, "frequency needs one number of hertz");
                }
                if (!set_carrier(out, error, number, second)) return false;
            } else if (is_word(first, "begin") && is_word(second, "raw_codes")) {
                where = Where::raw_codes;
            } else if (is_word(first, "begin")) {
                return fail(error, number,
                            "begin " + escape_controls(second) + ": only raw codes are read");
            } else if (is_word(first, "end") && is_word(second, "remote")) {
                where = Where::done;
            }
            // Other header lines (bits, eps, aeps, gap, ...) say nothing the
            // raw durations do not.
        } else if (is_word(first, "end")) {
            if (is_word(second, "raw_codes")) {
                where = Where::remote;
            } else {
                return fail(error, number,
                            "expected a duration in microseconds or 'name', not '" +
                                escape_controls(first) + "'");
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
                                                : std::string("no 'end remote'"));
    }
    if (codes.empty()) return fail(error, last_line, "the remote has no raw code");
    for (RemoteCode& code : codes) code.carrier_hz = out.signal.carrier_hz;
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
                        const std::string& remote, const std::string& why_raw) {
    const uint32_t carrier = codes.empty() ? 0 : codes.front().signal.carrier_hz;
    std::fprintf(out, "# Raw codes written by quivox-ir%s%s\n", why_raw.empty() ? "" : ": ",
                 why_raw.c_str());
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
    for (const NamedSignal& code : codes) {
        std::fprintf(out, "\n    name %s\n", code.name.c_str());
        write_numbers(out, through_last_mark(code.signal.durations_us), 6, "     ", " %7lu",
                      " %7lu");
    }
    std::fputs("\n  end raw_codes\n\nend remote\n", out);
}

std::vector<std::string> lircd_remote_losses(const std::vector<NamedSignal>& codes) {
    std::vector<std::string> losses;
    if (codes.empty()) return losses;
    const uint32_t carrier = codes.front().signal.carrier_hz;
    const uint32_t gap = lircd_gap_us(codes);
    bool other_carrier = false;
    uint32_t longest_gap = 0;
    for (const NamedSignal& code : codes) {
        const std::vector<uint32_t>& d = code.signal.durations_us;
        other_carrier = other_carrier || code.signal.carrier_hz != carrier;
        if (d.size() % 2 == 0) longest_gap = std::max(longest_gap, d.back());
    }
    if (other_carrier) {
        losses.push_back("the codes have different carriers: the remote's is the first's, " +
                         std::to_string(carrier) + " Hz");
    }
    if (longest_gap > gap) {
        losses.push_back("the codes end on spaces of " + std::to_string(gap) + " to " +
                         std::to_string(longest_gap) + " us: the remote's gap is " +
                         std::to_string(gap) + " us");
    }
    return losses;
}

namespace {

bool write_lircd_codes(const std::vector<NamedSignal>& codes, const WriteOptions& options,
                       std::FILE* out, std::string& why) {
    if (!is_code_name(options.remote_name)) {
        why = "the remote's name '" + escape_controls(options.remote_name) +
              "' is not one word of a lircd.conf";
        return false;
    }
    for (const NamedSignal& code : codes) {
        if (!is_code_name(code.name)) {
            why = "the name '" + escape_controls(code.name) + "' is not one word of a lircd.conf";
            return false;
        }
    }
    if (options.notes != nullptr) {
        for (const std::string& loss : lircd_remote_losses(codes)) options.notes->push_back(loss);
    }
    write_lircd_remote(codes, out, options.remote_name);
    return true;
}

bool write_lircd(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                 std::string& why) {
    return write_lircd_codes({{options.code_name, signal}}, options, out, why);
}

const RemoteWriter LIRCD_REMOTE = {write_lircd_codes};

}  // namespace

extern const SignalFormat LIRCD_FORMAT = {
    "lircd",                             // name
    "lircd.conf file",                   // title
    "a lircd.conf remote of raw codes",  // help
    "lircd",                             // extension
    recognise_lircd,
    10,  // rank: first, as a "begin remote" line anywhere makes one
    read_lircd,
    write_lircd,
    &LIRCD_REMOTE,
    read_lircd_remote,
    true,  // assumes_carrier
};
