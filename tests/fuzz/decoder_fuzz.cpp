// The preamble, the carrier estimate and the decoder over any capture: the
// samples of a photo, of noise or of a receiver stuck lit, of any length up
// to a full capture. The decoder's runs are checked against the plain
// sample-by-sample walk, and quivox-ir's precise decoding runs over the same
// bytes. Input: four bytes of cpu_speed (little-endian, signed),
// then the capture's bytes; the capture length is their number, at most
// MAX_PLAY_BYTES.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "irtool/formats/precise_decoder.h"
#include "sampling/calibration.h"
#include "sampling/sample_buffer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/decoder_oracle.h"
#include "textsamples/decoder.h"
#include "textsamples/text_file.h"

namespace {

// Every line is "<digit>:<number> uSec" with CR LF, and there is at least
// one, the run in progress when the samples end.
void check_duration_lines(const char* text, size_t size) {
    fuzz_check(size > 0, "the decoder writes at least the final line");
    size_t at = 0;
    while (at < size) {
        fuzz_check(text[at] == '0' || text[at] == '1', "a duration line starts with 0 or 1");
        fuzz_check(at + 1 < size && text[at + 1] == ':', "the digit is followed by a colon");
        at += 2;
        if (at < size && text[at] == '-') ++at;  // a run past 32 bits wraps, as written
        const size_t digits_from = at;
        while (at < size && text[at] >= '0' && text[at] <= '9') ++at;
        fuzz_check(at > digits_from, "a duration line holds a number");
        fuzz_check(size - at >= 7 && std::memcmp(text + at, " uSec\r\n", 7) == 0,
                   "a duration line ends in \" uSec\" and CR LF");
        at += 7;
    }
}

// Whatever the bytes, the precise decoding either finds no carrier or gives
// a carrier, a duty cycle from 0 to 1, and runs that fit in the samples
// (and the read that ended the wait).
void check_precise(const uint8_t* samples, uint16_t length, float rate) {
    PreciseCapture precise;
    std::string why;
    if (!decode_capture_precisely(samples, length, rate, precise, why)) {
        fuzz_check(!why.empty(), "a capture without a carrier says why");
        return;
    }
    fuzz_check(precise.carrier_hz > 0 && std::isfinite(precise.carrier_hz), "a carrier");
    fuzz_check(precise.duty_cycle >= 0 && precise.duty_cycle <= 1, "a duty cycle of 0 to 1");
    fuzz_check(!precise.durations_us.empty(), "at least one mark");
    long double total = static_cast<long double>(precise.lead_in_us);
    for (uint32_t us : precise.durations_us) total += us;
    // Each figure is rounded to the microsecond on its own, and a first mark
    // that the samples begin in began in the read before them, which ended
    // the capture's wait: up to two samples before the first.
    const long double limit = (length * 8.0L + 2) / static_cast<long double>(rate) +
                              0.5L * (precise.durations_us.size() + 1);
    fuzz_check(total <= limit, "the runs fit in the samples");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t speed = take_speed(data, size);
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(size, MAX_PLAY_BYTES));
    // Exactly `length` bytes on the heap: a read at or past the length is
    // caught at once.
    std::unique_ptr<uint8_t[]> samples(new uint8_t[length]);
    if (length > 0) std::memcpy(samples.get(), data, length);

    const float rate = samples_per_usec(static_cast<uint32_t>(speed));
    check_precise(samples.get(), length, rate);

    const uint16_t preamble = find_preamble(samples.get(), length);
    // The estimate measures a span of 1 to `length` bytes; other preambles
    // leave nothing to measure, and the recording flow does not estimate.
    if (preamble < 1 || preamble > length) return 0;
    const int32_t carrier = estimate_carrier(speed, samples.get(), preamble);
    if (carrier < 1) return 0;

    char* text = nullptr;
    size_t text_size = 0;
    std::FILE* out = open_memstream(&text, &text_size);
    fuzz_check(out != nullptr, "a memory stream can be opened");
    {
        TextWriter writer(out);
        decode_pulses(static_cast<uint32_t>(carrier), speed, samples.get(), length, writer);
    }
    std::fclose(out);
    check_duration_lines(text, text_size);
    std::free(text);

    const std::vector<uint8_t> bytes(samples.get(), samples.get() + length);
    const std::vector<DecodedRun> expected =
        runs_sample_by_sample(static_cast<uint32_t>(carrier), rate, bytes);
    size_t at = 0;
    decode_runs(static_cast<uint32_t>(carrier), rate, samples.get(), length,
                [&](const DecodedRun& run) {
                    fuzz_check(at < expected.size() && same_run(run, expected[at]),
                               "the decoder's runs are the sample-by-sample walk's");
                    ++at;
                });
    fuzz_check(at == expected.size(), "the decoder gives every run");
    return 0;
}
