// quivox-ir's readers and conversions over any input, with the properties a
// user relies on rather than only "no crash". Input, by its first byte:
//   'm', then the argument of `make` (PROTOCOL:ADDRESS:COMMAND...): the frame
//     built is identified with the same fields, straight away and after a
//     trip through every format read back as its content says;
//   any other byte, which picks how the file is read (below 0x80:
//     automatic, text, binary, pronto, mode2, lircd, ir-ctl; from 0x80 on:
//     the traded formats, mode2 -m, Flipper, Broadlink, sendir, keymap),
//     then four bytes of the speed
//     figure (little-endian, signed), then the file: what reads is reported
//     (info, --json, plot), and written as mode2, ir-ctl and lircd-raw it
//     reads back as that format with the same carrier and durations; written
//     as a decoded lircd.conf, with the same first frame.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/formats/load.h"
#include "irtool/protocols/encoders.h"
#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/identify.h"
#include "irtool/render/escaping.h"
#include "irtool/render/report.h"
#include "irtool/render/svg_plot.h"
#include "sampling/sample_buffer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// `signal` written as `format`, as convert and make write it; false when the
// format cannot hold it.
bool write_as(const IrSignal& signal, const SignalFormat& format, std::string& content) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    fuzz_check(out != nullptr, "a memory stream can be opened");
    WriteOptions options;
    options.recorded.tm_mday = 1;
    std::string why;
    const bool written = write_signal(signal, format, options, out, why);
    std::fclose(out);
    content.assign(buffer, size);
    std::free(buffer);
    fuzz_check(written || !why.empty(), "a signal a format cannot hold is said why");
    return written;
}

const SignalFormat* const TEXT = format_named("text");
const SignalFormat* const PRONTO = format_named("pronto");
const SignalFormat* const MODE2 = format_named("mode2");
const SignalFormat* const LIRCD = format_named("lircd");
const SignalFormat* const LIRCD_RAW = format_named("lircd-raw");
const SignalFormat* const IR_CTL = format_named("ir-ctl");
const SignalFormat* const ALL_FORMATS[] = {TEXT, PRONTO, MODE2, LIRCD, LIRCD_RAW, IR_CTL};

// Two field sets are the same frame when they say the same or build the
// same signal: a NEC frame with an extended address whose bytes happen to
// complement each other is a standard one.
bool same_frame(const FrameFields& a, const FrameFields& b) {
    return a == b || encode_frame(a) == encode_frame(b);
}

// Whether a file written as `format` was recognised as such. ir-ctl files
// are written as pulse and space lines, which is mode2's form too.
bool recognised_as(const SignalFormat* read_as, const SignalFormat* format) {
    return read_as == format || (format == IR_CTL && read_as == MODE2) ||
           (format == LIRCD_RAW && read_as == LIRCD);
}

void check_made_frame(const std::string& argument) {
    FrameFields fields;
    std::string why;
    if (!parse_frame_argument(argument, fields, why)) {
        fuzz_check(!why.empty(), "a refused frame argument is said why");
        return;
    }
    const IrSignal signal = encode_signal({fields});
    const std::vector<IdentifiedFrame> frames = identify_frames(signal);
    fuzz_check(frames.size() == 1, "a frame built by make is identified as one frame");
    fuzz_check(same_frame(frames[0].fields, fields), "make's frame is identified with its fields");
    for (const SignalFormat* format : ALL_FORMATS) {
        std::string content;
        fuzz_check(write_as(signal, *format, content), "every format holds a frame of make");
        LoadedSignal loaded;
        fuzz_check(load_sample_content(content, BY_CONTENT, {DEFAULT_SPEED_FILE}, loaded, why),
                   "what make writes reads back");
        fuzz_check(recognised_as(loaded.format, format),
                   "what make writes is recognised as its format");
        const std::vector<IdentifiedFrame> again = identify_frames(loaded.signal);
        fuzz_check(again.size() == 1 && same_frame(again[0].fields, fields),
                   "make's frame is identified with its fields after a trip through a format");
    }
}

void check_read_file(const SignalFormat* kind, int32_t speed, const std::string& content) {
    // Read whole, a remote's codes each read or each with its error.
    std::vector<LoadedCode> codes;
    IrError error;
    if (load_codes(content, kind, {speed}, codes, error)) {
        fuzz_check(!codes.empty(), "a file read whole gives at least one code");
        for (const LoadedCode& code : codes) {
            fuzz_check(code.ok || !code.error.what.empty(), "a code that cannot be read is said why");
        }
    } else {
        fuzz_check(!error.what.empty(), "a file that cannot be read whole is said why");
    }
    LoadedSignal loaded;
    std::string why;
    if (!load_sample_content(content, kind, {speed}, loaded, why)) {
        fuzz_check(!why.empty(), "a file that cannot be read is said why");
        return;
    }
    const std::vector<IdentifiedFrame> frames = identify_frames(loaded.signal);
    fuzz_check(!format_info("f", loaded, frames).empty(), "info reports every file it read");
    const std::string json = format_info_json("f", loaded, frames);
    fuzz_check(json.size() >= 3 && json.compare(json.size() - 3, 3, "]}\n") == 0,
               "info --json writes one whole object on one line");
    fuzz_check(valid_utf8(json) == json, "info --json is UTF-8");
    std::string svg;
    if (render_svg("f", loaded, frames, PlotOptions{}, svg, why)) {
        fuzz_check(svg.compare(svg.size() - 7, 7, "</svg>\n") == 0, "a plot is a whole picture");
    }

    IrSignal signal = loaded.signal;
    if (signal.durations_us.empty()) return;
    // As convert writes it: a signal without a usable carrier gets the
    // assumed one.
    if (signal.carrier_hz == 0) signal.carrier_hz = ASSUMED_CARRIER_HZ;
    for (const SignalFormat* format : ALL_FORMATS) {
        std::string written;
        if (!write_as(signal, *format, written)) continue;
        // Text ends at a duration of 0 and keeps at most 262144 durations,
        // Pronto whole carrier periods.
        if (format == TEXT || format == PRONTO) continue;
        LoadedSignal back;
        fuzz_check(load_sample_content(written, BY_CONTENT, {speed}, back, why),
                   "a converted signal reads back");
        fuzz_check(recognised_as(back.format, format),
                   "a converted signal is recognised as its format");
        fuzz_check(back.signal.carrier_hz == signal.carrier_hz,
                   "a converted signal keeps its carrier");
        if (written.find("\nbegin remote") != std::string::npos &&
            written.find("begin codes") != std::string::npos) {
            // Decoded: the frame its timings send, which LIRC takes for
            // the recorded one.
            const std::vector<IdentifiedFrame> again = identify_frames(back.signal);
            fuzz_check(!frames.empty() && !again.empty() &&
                           same_frame(again[0].fields, frames[0].fields),
                       "a decoded lircd.conf sends the first frame of its recording");
            continue;
        }
        std::vector<uint32_t> expected = signal.durations_us;
        // A lircd.conf raw code ends on its last pulse, the space after it
        // being the remote's gap; an ir-ctl file ends on its last pulse too.
        if ((format == LIRCD || format == LIRCD_RAW || format == IR_CTL) &&
            back.signal.durations_us.size() + 1 == expected.size() && expected.size() % 2 == 0) {
            expected.pop_back();
        }
        fuzz_check(back.signal.durations_us == expected, "a converted signal keeps its durations");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t how = data[0];
    ++data;
    --size;
    if (how == 'm') {
        if (size <= 64) check_made_frame(std::string(reinterpret_cast<const char*>(data), size));
        return 0;
    }
    static const SignalFormat* const KINDS[] = {
        BY_CONTENT, TEXT, format_named("binary"), PRONTO, MODE2, LIRCD, IR_CTL, BY_CONTENT};
    static const SignalFormat* const TRADED[] = {
        format_named("mode2-m"), format_named("flipper"), format_named("broadlink"),
        format_named("sendir"), format_named("keymap")};
    const SignalFormat* const kind = how < 0x80 ? KINDS[how % 8] : TRADED[(how - 0x80) % 5];
    const int32_t speed = take_speed(data, size);
    check_read_file(kind, speed, std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
