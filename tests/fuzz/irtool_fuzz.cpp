// quivox-ir's readers and conversions over any input, with the properties a
// user relies on rather than only "no crash". Input, by its first byte:
//   'm', then the arguments of `make` (NEC1 D=4 F=8, nec:0x408, nec:4:8):
//     the press built is read back as its protocol and parameters (or as
//     one whose press is the same signal), with the same
//     kernel scancode where one was asked for,
//     straight away and after a trip through every format read back as its
//     content says;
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
#include "irtool/irp/renderer.h"
#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/protocol_database.h"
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

// The press of a reading, as make would send it.
std::vector<uint32_t> press_of(const ProtocolReading& reading) {
    IrSignal signal;
    std::string why;
    if (!render_press(FrameRequest{reading.protocol, reading.parameters}, -1, signal, why)) {
        return {};
    }
    return signal.durations_us;
}

// Whether the frame's reading, or one of the readings of the same runs, is
// `protocol` with `parameters` (the defaults of those not given filled in).
bool read_as(const IdentifiedFrame& frame, const irp::Protocol& protocol,
             const std::vector<irp::NamedValue>& given) {
    irp::Environment env(protocol.plan.irp);
    std::string why;
    if (!irp::complete_parameters(protocol.plan, given, env, why)) return false;
    std::vector<irp::NamedValue> all;
    for (const irp::Parameter& p : protocol.plan.irp.parameters) {
        all.push_back({protocol.plan.irp.pool.name(p.name), env.raw(p.name)});
    }
    if (frame.reading.protocol == &protocol && frame.reading.parameters == all) return true;
    for (const ProtocolReading& other : frame.alternatives) {
        if (other.protocol == &protocol && other.parameters == all) return true;
    }
    return false;
}

// Whether a file written as `format` was recognised as such. ir-ctl files
// are written as pulse and space lines, which is mode2's form too.
bool recognised_as(const SignalFormat* read_as, const SignalFormat* format) {
    return read_as == format || (format == IR_CTL && read_as == MODE2) ||
           (format == LIRCD_RAW && read_as == LIRCD);
}

void check_made_frame(const std::string& argument) {
    std::vector<std::string> words;
    for (size_t at = 0; at < argument.size();) {
        const size_t blank = argument.find(' ', at);
        const size_t end = blank == std::string::npos ? argument.size() : blank;
        if (end > at) words.push_back(argument.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty()) return;
    FrameRequest request;
    IrSignal signal;
    std::string why;
    if (!parse_frame_arguments(protocol_database(), words, request, why) ||
        !render_press(request, -1, signal, why)) {
        fuzz_check(!why.empty(), "a refused frame argument is said why");
        return;
    }
    // A kernel scancode asked for is the one read back.
    const size_t colon = words[0].find(':');
    const bool kernel_form = words.size() == 1 && colon != std::string::npos &&
                             words[0].find(':', colon + 1) == std::string::npos;
    KernelScancode asked;
    if (kernel_form) kernel_scancode(*request.protocol, request.parameters, asked);
    const std::vector<IdentifiedFrame> frames = identify_frames(signal, false);
    fuzz_check(!frames.empty(), "a press built by make is identified");
    // NEC1's frame alone, without the repeat NEC1 needs, is NEC2's press.
    fuzz_check(read_as(frames[0], *request.protocol, request.parameters) ||
                   press_of(frames[0].reading) == signal.durations_us,
               "make's press is read as its protocol and parameters, or as one whose press "
               "is the same signal");
    if (kernel_form) {
        fuzz_check(frames[0].has_scancode &&
                       kernel_scancode_text(frames[0].scancode) == kernel_scancode_text(asked),
                   "a kernel scancode that make takes comes back from its frame");
    }
    const std::string reading = frames[0].reading.text();
    for (const SignalFormat* format : ALL_FORMATS) {
        std::string content;
        if (!write_as(signal, *format, content)) {
            fuzz_check(signal.carrier_hz == 0 && format == PRONTO,
                       "every format holds a press of make on a carrier");
            continue;
        }
        LoadedSignal loaded;
        fuzz_check(load_sample_content(content, BY_CONTENT, {DEFAULT_SPEED_FILE}, loaded, why),
                   "what make writes reads back");
        fuzz_check(recognised_as(loaded.format, format),
                   "what make writes is recognised as its format");
        const std::vector<IdentifiedFrame> again = identify_frames(loaded.signal, false);
        fuzz_check(!again.empty() && again[0].reading.text() == reading,
                   "make's press is read the same after a trip through a format");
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
                           again[0].reading.text() == frames[0].reading.text(),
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
