#include "irtool/formats/lircd.h"

#include <array>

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

bool read_lircd(std::string_view content, const ReadRequest& request, LoadedSignal& out,
                IrError& error) {
    enum class Where { outside, remote, raw_codes, done } where = Where::outside;
    std::vector<RemoteCode> codes;
    size_t last_line = 0;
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
            codes.push_back({std::string(second), number, {}});
        }
    }
    if (where != Where::done) {
        return fail(error, last_line,
                    where == Where::outside     ? std::string("no 'begin remote'")
                    : where == Where::raw_codes ? std::string("no 'end raw_codes'")
                                                : std::string("no 'end remote'"));
    }
    if (codes.empty()) return fail(error, last_line, "the remote has no raw code");
    return take_remote_code(codes, request.code, last_line, out, error, request.every_code);
}

// A code of a remote being written, its signal where it is: a signal of
// millions of runs is not copied to be written.
struct CodeRef {
    const std::string& name;
    const IrSignal& signal;
};

template <typename Codes>
uint32_t gap_of(const Codes& codes) {
    bool found = false;
    uint32_t gap = LIRCD_DEFAULT_GAP_US;
    for (const auto& code : codes) {
        const std::vector<uint32_t>& d = code.signal.durations_us;
        if (d.empty() || d.size() % 2 == 1) continue;
        gap = found ? std::min(gap, d.back()) : d.back();
        found = true;
    }
    return gap;
}

template <typename Codes>
void write_remote(const Codes& codes, std::FILE* out) {
    const uint32_t carrier = codes.empty() ? 0 : codes.front().signal.carrier_hz;
    std::fprintf(out,
                 "# Raw codes written by quivox-ir\n"
                 "begin remote\n"
                 "\n"
                 "  name  QUIVOX\n"
                 "  flags RAW_CODES\n"
                 "  eps            30\n"
                 "  aeps          100\n"
                 "  frequency   %lu\n"
                 "  gap      %lu\n"
                 "\n"
                 "  begin raw_codes\n",
                 static_cast<unsigned long>(carrier),
                 static_cast<unsigned long>(gap_of(codes)));
    for (const auto& code : codes) {
        std::fprintf(out, "\n    name %s\n", code.name.c_str());
        const std::vector<uint32_t>& d = code.signal.durations_us;
        write_numbers(out, d, through_last_mark(d), {6, "     ", " ", " ", 7});
    }
    std::fputs("\n  end raw_codes\n\nend remote\n", out);
}

bool write_lircd(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                 std::string&) {
    write_remote(std::array<CodeRef, 1>{CodeRef{options.code_name, signal}}, out);
    return true;
}

}  // namespace

uint32_t lircd_gap_us(const std::vector<NamedSignal>& codes) { return gap_of(codes); }

void write_lircd_remote(const std::vector<NamedSignal>& codes, std::FILE* out) {
    write_remote(codes, out);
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

const RemoteWriter LIRCD_REMOTE = {write_lircd_remote, lircd_remote_losses};

}  // namespace

extern const SignalFormat LIRCD_FORMAT = {
    "lircd",                             // name
    "lircd.conf file",                   // title
    "a lircd.conf remote of raw codes",  // help
    "lircd",                             // extension
    recognise_lircd,
    1,  // rank: first, as a "begin remote" line anywhere makes one
    read_lircd,
    write_lircd,
    &LIRCD_REMOTE,
    true,  // assumes_carrier
};
