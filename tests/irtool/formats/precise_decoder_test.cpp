#include "irtool/formats/precise_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "irtool/formats/capture.h"
#include "irtool/protocols/encoders.h"
#include "platform/simulated_pc.h"
#include "sampling/calibration.h"
#include "sampling/sample_buffer.h"

namespace {

// An ideal signal: marks of a square carrier that starts with its light
// phase at every mark, and dark spaces; microseconds, mark first.
struct IdealSignal {
    std::vector<double> runs_us;
    double carrier_hz;
    double duty;  // light share of a carrier period
};

// The receiver's samples of `signal`, one every `sample_ns`, after a dark
// lead-in of `lead_in_us` and `offset` sample periods. The samples go on
// 3 ms past the last mark.
std::vector<uint8_t> sampled(const IdealSignal& signal, double sample_ns, double offset,
                             double lead_in_us = 5000) {
    const long double lead_in_ns = lead_in_us * 1000.0L + offset * sample_ns;
    long double end_ns = lead_in_ns + 3000000.0L;
    for (double us : signal.runs_us) end_ns += us * 1000.0L;
    const size_t count = static_cast<size_t>(end_ns / sample_ns);
    std::vector<uint8_t> bytes((count + 7) / 8, 0);
    const long double period_ns = 1e9L / signal.carrier_hz;
    const long double light_ns = period_ns * signal.duty;
    size_t run = 0;
    long double run_start = lead_in_ns, run_end = lead_in_ns + signal.runs_us[0] * 1000.0L;
    for (size_t i = 0; i < count; ++i) {
        const long double t = static_cast<long double>(i) * sample_ns;
        while (t >= run_end && run < signal.runs_us.size()) {
            ++run;
            run_start = run_end;
            run_end += run < signal.runs_us.size() ? signal.runs_us[run] * 1000.0L : 0;
        }
        if (t < lead_in_ns || run >= signal.runs_us.size() || run % 2 != 0) continue;
        if (std::fmod(t - run_start, period_ns) < light_ns) {
            bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (0x80 >> (i % 8)));
        }
    }
    return bytes;
}

// The rate that menu item 1 measures on a PC whose port access takes
// `access_ns`.
float measured_rate(double access_ns) {
    SimulatedPcConfig config;
    config.access_ns = access_ns;
    EXPECT_TRUE(start_simulated_pc(config));
    const int32_t speed = measure_cpu_speed();
    stop_simulated_pc();
    return samples_per_usec(static_cast<uint32_t>(speed));
}

std::vector<double> frame_runs(const FrameFields& fields) {
    const std::vector<uint32_t> runs = encode_frame(fields);
    return {runs.begin(), runs.end()};
}

// Marks of whole carrier periods (8, 21 and 64), or of whole periods and
// half a light phase, so that the last pulse is cut in the middle.
std::vector<double> period_runs(double carrier_hz, double duty, bool cut_in_light) {
    const double period_us = 1e6 / carrier_hz;
    std::vector<double> runs;
    for (int periods : {64, 21, 8, 21, 64, 8}) {
        runs.push_back((periods + (cut_in_light ? duty / 2 : 0.0)) * period_us);
        runs.push_back(periods == 8 ? 1687.3 : 561.9);
    }
    runs.pop_back();
    return runs;
}

struct Source {
    const char* name;
    std::vector<double> (*runs)(double carrier_hz, double duty);
};

// Every mark and space within what the capture can tell (half the dark
// phase of a carrier period and one sample period, plus 2 us), the carrier
// within 0.3 % and the duty cycle within 3 points, against the truth in the
// microseconds of the measured rate.
TEST(DecodeCapturePrecisely, ComesWithinWhatTheCaptureCanTell) {
    static const Source sources[] = {
        {"NEC",
         [](double, double) {
             FrameFields f;
             f.address = 0x04;
             f.command = 0x08;
             return frame_runs(f);
         }},
        {"Sony 12",
         [](double, double) {
             FrameFields f;
             f.protocol = Protocol::sony;
             f.bits = 12;
             f.address = 0x01;
             f.command = 0x15;
             return frame_runs(f);
         }},
        {"RC5",
         [](double, double) {
             FrameFields f;
             f.protocol = Protocol::rc5;
             f.address = 0x14;
             f.command = 0x35;
             f.toggle = 1;
             return frame_runs(f);
         }},
        {"whole carrier periods", [](double c, double d) { return period_runs(c, d, false); }},
        {"cut in a light phase", [](double c, double d) { return period_runs(c, d, true); }},
    };
    const double carriers[] = {36000, 38000, 40000, 56000};
    const double duties[] = {0.25, 0.33, 0.5};
    const double sample_periods_ns[] = {500, 1673.5, 3000};

    int case_number = 0;
    for (double sample_ns : sample_periods_ns) {
        const float rate = measured_rate(sample_ns);
        // Microseconds as the measured rate reckons them, for a true time.
        const double scale = 1000.0 / sample_ns / static_cast<double>(rate);
        for (const Source& source : sources) {
            for (double carrier : carriers) {
                for (double duty : duties) {
                    ++case_number;
                    IdealSignal signal{source.runs(carrier, duty), carrier, duty};
                    const double offset = std::fmod(case_number * 0.618034, 1.0);
                    const std::vector<uint8_t> bytes = sampled(signal, sample_ns, offset);
                    const std::string what = std::string(source.name) + " at " +
                                             std::to_string(int(carrier)) + " Hz, duty " +
                                             std::to_string(duty) + ", " +
                                             std::to_string(sample_ns) + " ns a sample";
                    ASSERT_LE(bytes.size(), size_t(MAX_PLAY_BYTES)) << what;

                    PreciseCapture got;
                    std::string why;
                    ASSERT_TRUE(decode_capture_precisely(
                        bytes.data(), static_cast<uint16_t>(bytes.size()), rate, got, why))
                        << what << ": " << why;
                    EXPECT_EQ(got.short_marks, 0u) << what;
                    const double true_carrier = carrier / scale;
                    EXPECT_NEAR(got.carrier_hz, true_carrier, true_carrier * 0.003) << what;
                    EXPECT_NEAR(got.duty_cycle, duty, 0.03) << what;

                    const double dark_us = (1 - duty) * 1e6 / carrier;
                    const double bound = (dark_us / 2 + sample_ns / 1000) * scale + 2;
                    // The runs and the dark after the last mark, to the end.
                    std::vector<double> truth = signal.runs_us;
                    double signal_us = 5000 + offset * sample_ns / 1000;
                    for (double us : signal.runs_us) signal_us += us;
                    truth.push_back(bytes.size() * 8 * sample_ns / 1000 - signal_us);
                    ASSERT_EQ(got.durations_us.size(), truth.size()) << what;
                    double worst = 0;
                    size_t worst_at = 0;
                    for (size_t i = 0; i < truth.size(); ++i) {
                        const double error = std::fabs(got.durations_us[i] - truth[i] * scale);
                        if (error > worst) {
                            worst = error;
                            worst_at = i;
                        }
                    }
                    EXPECT_LE(worst, bound) << what << ": run " << worst_at << " is "
                                            << got.durations_us[worst_at] << " us, truly "
                                            << truth[worst_at] * scale;
                }
            }
        }
    }
}

LoadedSignal decoded(const std::vector<uint8_t>& bytes, CaptureDecoder decoder) {
    LoadedSignal loaded;
    std::string why;
    EXPECT_TRUE(decode_capture(bytes.data(), static_cast<uint16_t>(bytes.size()), 25584, loaded,
                               why, decoder))
        << why;
    return loaded;
}

// Samples 1675.15 ns apart are the rate of the speed 25584.
// A receiver that gives the envelope alone has no carrier-like marks: the
// text recording's decoding, and a note that says so. The capture begins
// at the first light, as a capture does.
TEST(DecodeCapturePrecisely, FallsBackWithANoteWithoutACarrier) {
    IdealSignal envelope{{9000, 4500, 560, 560, 560, 1690, 560}, 38000, 1.0};
    const std::vector<uint8_t> bytes = sampled(envelope, 1675.15, 0, 0);
    PreciseCapture precise;
    std::string why;
    EXPECT_FALSE(decode_capture_precisely(bytes.data(), static_cast<uint16_t>(bytes.size()),
                                          0.596960604f, precise, why));
    EXPECT_EQ(why, "no carrier-like marks");

    const LoadedSignal fallback = decoded(bytes, CaptureDecoder::precise);
    const LoadedSignal quivox = decoded(bytes, CaptureDecoder::quivox);
    EXPECT_EQ(fallback.capture->decoder, CaptureDecoder::quivox);
    EXPECT_EQ(fallback.signal.durations_us, quivox.signal.durations_us);
    EXPECT_EQ(fallback.signal.carrier_hz, quivox.signal.carrier_hz);
    ASSERT_EQ(fallback.notes.size(), 1u);
    EXPECT_EQ(fallback.notes[0],
              "no carrier-like marks: decoded as quivox's text recording does");
}

// A mark of one carrier period has no cycles to tell its end by: it is
// taken from its first to its last light sample, with a note.
TEST(DecodeCapturePrecisely, MeasuresMarksShorterThanTwoPeriodsFromLightToLight) {
    const double period_us = 1e6 / 38000;
    IdealSignal signal{{560, 560, period_us, 1690, 560}, 38000, 0.5};
    const std::vector<uint8_t> bytes = sampled(signal, 1675.15, 0.25);
    PreciseCapture precise;
    std::string why;
    ASSERT_TRUE(decode_capture_precisely(bytes.data(), static_cast<uint16_t>(bytes.size()),
                                         0.596960604f, precise, why));
    EXPECT_EQ(precise.short_marks, 1u);
    ASSERT_EQ(precise.durations_us.size(), 6u);
    // The short mark's one pulse: its light phase, half a period.
    EXPECT_NEAR(precise.durations_us[2], period_us / 2, 2.0);
    EXPECT_NEAR(precise.durations_us[3], 1690 + period_us / 2, 2.0);

    const LoadedSignal loaded = decoded(bytes, CaptureDecoder::precise);
    EXPECT_EQ(loaded.capture->decoder, CaptureDecoder::precise);
    ASSERT_EQ(loaded.notes.size(), 1u);
    EXPECT_EQ(loaded.notes[0],
              "1 mark shorter than two carrier periods: from first to last light, as quivox's "
              "text recording measures them");
}

}  // namespace
