// Writing lircd.conf remotes, raw and decoded, and the format's rows; the
// reader is lircd_read.cpp.
#include "irtool/formats/lircd.h"

#include <algorithm>

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/lircd_decoded.h"
#include "irtool/formats/lircd_read.h"
#include "irtool/formats/readings.h"
#include "irtool/formats/remote.h"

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
                   std::vector<LircCode>& lirc, std::vector<std::string>& notes, std::string& why) {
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
    "lircd",                                                           // name
    "lircd.conf file",                                                 // title
    "a lircd.conf remote, decoded where LIRC can describe its codes",  // help
    "lircd",                                                           // extension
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
    "lircd-raw",                         // name
    "lircd.conf file",                   // title
    "a lircd.conf remote of raw codes",  // help
    "lircd",                             // extension
    nullptr,                             // recognised as lircd
    0,                                   // rank
    read_lircd,
    write_lircd_raw,
    &LIRCD_RAW_REMOTE,
    read_lircd_remote,
    true,  // assumes_carrier
};
