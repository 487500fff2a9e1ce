#include "irtool/formats/text_sample.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "irtool/formats/exchange_text.h"
#include "textsamples/duration_line.h"
#include "textsamples/pulse_table.h"
#include "textsamples/record_text.h"
#include "textsamples/text_file.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A line as a text sample file has them: "CARRIER ..." or "d:N uSec".
bool sample_line(const char* line, size_t size) {
    if (size >= 7 && std::memcmp(line, "CARRIER", 7) == 0) return true;
    if (size < 3 || !is_digit(line[0]) || line[1] != ':') return false;
    size_t i = 2;
    while (i < size && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i < size && is_digit(line[i]);
}

// Notes each line that quivox takes as the duration before it again, the
// first MAX_REPEAT_NOTES of them one by one and the rest in one count.
constexpr uint32_t MAX_REPEAT_NOTES = 20;

class RepeatNotes : public PulseLineObserver {
public:
    explicit RepeatNotes(LoadedSignal& out) : out_(out) {}

    void repeated(uint32_t line, const char* text, uint32_t value, bool stored) override {
        if (!stored) return;  // left out with the lines past the table
        if (++count_ > MAX_REPEAT_NOTES) return;
        std::string_view shown(text);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
            shown.remove_suffix(1);
        }
        bool blank = true;
        for (char c : shown) blank = blank && (c == ' ' || c == '\t' || c == '\r');
        std::string what = blank ? std::string("is empty")
                                 : "has no number ('" + escape_controls(shown.substr(0, 40)) +
                                       (shown.size() > 40 ? "...')" : "')");
        what += value == 0 ? ": quivox takes it as 0 us, as no line before it has a number"
                           : ": quivox takes it as the duration before it again, " +
                                 std::to_string(value) + " us";
        out_.line_notes.push_back({line, what});
    }

    void finish() {
        if (count_ > MAX_REPEAT_NOTES) {
            out_.notes.push_back(std::to_string(count_ - MAX_REPEAT_NOTES) +
                                 " more lines without a number taken as the duration before them");
        }
    }

private:
    LoadedSignal& out_;
    uint32_t count_ = 0;
};

// The CARRIER line, the carrier as quivox keeps it: a signed 32-bit number
// of hertz.
std::string carrier_line(const IrSignal& signal) {
    return "CARRIER " + std::to_string(static_cast<int32_t>(signal.carrier_hz)) + "\r\n";
}

// The duration lines of runs `from` to `to` - 1 of `d`, appended to `text`.
void append_duration_lines(const std::vector<uint32_t>& d, size_t from, size_t to,
                           std::string& text) {
    for (size_t i = from; i < to; ++i) {
        char line[DURATION_LINE_CHARS];
        text.append(line, format_duration_line(i % 2 == 0 ? 1 : 0, d[i], line));
    }
}

constexpr size_t LINES_A_BLOCK = 4096;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool read_text_sample(std::string_view content, const ReadRequest&, LoadedSignal& out,
                      IrError& error) {
    // The program's reader takes a stream. An empty buffer is no stream for
    // fmemopen: one byte 0x1A reads as the same empty file.
    static char end_mark[] = "\x1A";
    std::unique_ptr<std::FILE, FileCloser> file(
        content.empty() ? fmemopen(end_mark, 1, "rb")
                        : fmemopen(const_cast<char*>(content.data()), content.size(), "rb"));
    if (!file) {
        error = IrError{0, std::strerror(errno)};
        return false;
    }
    read_text_signal(file.get(), out);
    if (lines_end_in_cr_alone(content.substr(0, content.find('\x1A')))) {
        out.notes.insert(out.notes.begin(),
                         "its lines end in CR alone, which quivox takes for no line end: it "
                         "reads the file as one long line; save it with LF or CR LF line ends");
    }
    return true;
}

bool write_text_sample(const IrSignal& signal, const WriteOptions& options, std::FILE* out,
                       std::string&) {
    TextWriter text(out);
    write_text_sample_header(text, options.recorded);
    // A block of lines at a time: a signal of millions of runs is never
    // held as text.
    std::string lines = carrier_line(signal);
    const std::vector<uint32_t>& d = signal.durations_us;
    for (size_t from = 0; from < d.size(); from += LINES_A_BLOCK) {
        append_duration_lines(d, from, std::min(d.size(), from + LINES_A_BLOCK), lines);
        text.write(lines.data(), lines.size());
        lines.clear();
    }
    text.write(lines.data(), lines.size());
    return true;
}

}  // namespace

bool has_sample_line(const uint8_t* bytes, size_t end) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), end);
    auto line_at = [&](size_t at) { return text.substr(at, text.find('\n', at) - at); };
    auto starts_line = [&](size_t at) { return at == 0 || text[at - 1] == '\n'; };
    // "d:N uSec": the colon is the second byte of its line; "CARRIER" its
    // first ones.
    return any_byte_where(text, ':',
                          [&](size_t at) {
                              return at >= 1 && starts_line(at - 1) &&
                                     sample_line(line_at(at - 1).data(), line_at(at - 1).size());
                          }) ||
           any_byte_where(text, 'C', [&](size_t at) {
               return starts_line(at) && sample_line(line_at(at).data(), line_at(at).size());
           });
}

bool lines_end_in_cr_alone(std::string_view text) {
    return text.find('\r') != std::string_view::npos && text.find('\n') == std::string_view::npos;
}

void read_text_signal(std::FILE* file, LoadedSignal& out) {
    PulseTable table;
    RepeatNotes repeats(out);
    read_pulse_table(file, table, &repeats);
    repeats.finish();
    out.format = &TEXT_SAMPLE_FORMAT;
    out.has_carrier = table.has_carrier;
    const bool usable = table.has_carrier && table.carrier > 0;
    out.signal.carrier_hz = usable ? uint32_t(table.carrier) : 0;
    out.unusable_carrier = table.has_carrier && !usable ? table.carrier : 0;
    // Playback ends the table at its first 0 entry; so does the analysis.
    out.signal.durations_us = played_durations(table);
    const uint32_t played = static_cast<uint32_t>(out.signal.durations_us.size());
    if (played < table.count) {
        out.notes.push_back("duration " + std::to_string(played + 1) +
                            " is 0: playback ends there, " +
                            std::to_string(table.count - played - 1) + " after it left out");
    }
    if (table.dropped > 0) {
        out.notes.push_back(std::to_string(table.dropped) + " duration lines past the first " +
                            std::to_string(MAX_PULSE_DURATIONS) + " left out");
    }
}

std::string text_sample_lines(const IrSignal& signal) {
    std::string text = carrier_line(signal);
    append_duration_lines(signal.durations_us, 0, signal.durations_us.size(), text);
    return text;
}

extern const SignalFormat TEXT_SAMPLE_FORMAT = {
    "text",                       // name
    "text sample file",           // title
    "quivox's text sample file",  // help
    "txt",                        // extension
    nullptr,                      // recognised by the loader's own rule
    0,
    read_text_sample,
    write_text_sample,
    nullptr,  // remote
    nullptr,  // read_remote
    false,    // assumes_carrier: shown as it stands
};
