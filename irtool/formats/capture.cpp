#include "irtool/formats/capture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "irtool/formats/precise_decoder.h"
#include "platform/signal_runs.h"
#include "sampling/sample_buffer.h"
#include "textsamples/decoder.h"

namespace {

// What both decodings record of the capture itself.
CaptureFacts& capture_facts(const uint8_t* samples, uint16_t length, const SampleRate& rate,
                            CaptureDecoder decoder, LoadedSignal& out) {
    out.format = &CAPTURE_FORMAT;
    CaptureFacts& capture = out.capture.emplace();
    capture.decoder = decoder;
    capture.rate = rate;
    capture.samples.assign(samples, samples + length);
    capture.preamble = find_preamble(samples, length);
    return capture;
}

bool decode_as_recorded(const uint8_t* samples, uint16_t length, const SampleRate& rate,
                        LoadedSignal& out, std::string& why) {
    const uint16_t preamble =
        capture_facts(samples, length, rate, CaptureDecoder::quivox, out).preamble;
    // find_preamble gives 0 or 65535 when the burst is too short to measure.
    if (preamble < 1 || preamble > length) {
        why = "no first burst to estimate the carrier from";
        return false;
    }
    const int32_t carrier = estimate_carrier_at_rate(rate.per_us, samples, preamble);
    if (carrier < 1) {
        why = "no carrier in the first burst";
        return false;
    }
    out.has_carrier = true;
    out.signal.carrier_hz = static_cast<uint32_t>(carrier);

    // The runs as the text lines of a recording carry them, with their state
    // digit: what `info` reports matches the file quivox would write.
    // Dark before the first light is no run of the signal; a run of 1
    // microsecond or less that went unwritten between two runs of the same
    // kind leaves them one run.
    decode_runs(static_cast<uint32_t>(carrier), rate.per_us, samples, length,
                [&](const DecodedRun& run) {
                    if (!run.written || run.usec <= 0) return;
                    join_run(out.signal.durations_us, run.level == 1,
                             static_cast<uint32_t>(run.usec), out.lead_in_us);
                });
    return true;
}

// A binary sample file is a capture: at most MAX_PLAY_BYTES of it count, as
// when it is played. It has no lines: its error is what is wrong alone.
bool read_capture(std::string_view content, const ReadRequest& request, LoadedSignal& out,
                  IrError& error) {
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(content.size(), MAX_PLAY_BYTES));
    error = IrError{};
    return decode_capture(reinterpret_cast<const uint8_t*>(content.data()), length, request.rate,
                          out, error.what, request.decoder);
}

}  // namespace

bool decode_capture(const uint8_t* samples, uint16_t length, const SampleRate& rate,
                    LoadedSignal& out, std::string& why, CaptureDecoder decoder) {
    // A receiver that was never lit (unplugged, pointed away, or a file of
    // zeros): said as such rather than as a first burst too short to measure.
    if (length > 0 && std::all_of(samples, samples + length, [](uint8_t b) { return b == 0; })) {
        why = "the capture holds no light: every sample is dark";
        return false;
    }
    if (decoder == CaptureDecoder::quivox)
        return decode_as_recorded(samples, length, rate, out, why);
    PreciseCapture precise;
    std::string not_precise;
    if (!decode_capture_precisely(samples, length, rate.per_us, precise, not_precise)) {
        if (!decode_as_recorded(samples, length, rate, out, why)) return false;
        out.notes.push_back(not_precise + ": decoded as quivox's text recording does");
        return true;
    }
    CaptureFacts& capture = capture_facts(samples, length, rate, CaptureDecoder::precise, out);
    capture.measured_marks = precise.measured_marks;
    out.has_carrier = true;
    const double carrier = std::round(precise.carrier_hz);
    out.signal.carrier_hz = carrier >= 2147483647.0 ? 2147483647u : static_cast<uint32_t>(carrier);
    out.duty_cycle = precise.duty_cycle;
    out.lead_in_us = precise.lead_in_us;
    out.signal.durations_us = std::move(precise.durations_us);
    if (precise.short_marks > 0) {
        out.notes.push_back(std::to_string(precise.short_marks) +
                            (precise.short_marks == 1 ? " mark" : " marks") +
                            " shorter than two carrier periods: from first to last light, as "
                            "quivox's text recording measures them");
    }
    return true;
}

extern const SignalFormat CAPTURE_FORMAT = {
    "binary",              // name
    "binary sample file",  // title
    nullptr,               // help: not written
    nullptr,               // extension: not written
    nullptr,               // recognised by the loader's own rule
    0,
    read_capture,
    nullptr,  // write: a capture is quivox's to make
    nullptr,  // remote
    nullptr,  // read_remote
    false,    // assumes_carrier: a capture always has one
};
