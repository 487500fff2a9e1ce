#include "irtool/formats/precise_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "irtool/formats/capture.h"
#include "platform/simulated_pc.h"
#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "tests/irtool/protocols/signal_text.h"

namespace {

// An ideal signal: marks of a square carrier that starts with its light
// phase at every mark, and dark spaces; microseconds, mark first.
struct IdealSignal {
    std::vector<double> runs_us;
    double carrier_hz;
    double duty;  // light share of a carrier period
};

// How a receiver's samples are taken.
struct Sampling {
    double sample_ns;
    // Where the first read falls, in sample periods after the signal's
    // dark lead-in of `lead_in_us` begins.
    double phase = 0;
    double lead_in_us = 5000;
    // As quivox's capture samples: the read that first sees light ends the
    // wait and is not stored; the samples begin with the read after it.
    // Otherwise they begin with the first read.
    bool triggered = false;
    // The carrier as sent, against `carrier_hz`: 0.005 is 0.5 % fast.
    double carrier_error = 0;
    // Each sample period is off by up to this share of it, at random: the
    // clock wanders and the reads fall on every phase of the carrier.
    double jitter = 0;
    uint32_t seed = 1;
};

// What a receiver sampled, and the truth in microseconds: the runs, the
// last space up to the end of the samples included.
struct Sampled {
    std::vector<uint8_t> bytes;
    std::vector<double> truth_us;
};

// The receiver's samples of `signal` taken as `how` says, going on 3 ms
// past the last mark to a whole byte.
Sampled sampled(const IdealSignal& signal, const Sampling& how) {
    std::mt19937 random(how.seed);
    // Up to `how.jitter` of a sample period, either way: from 32 random bits.
    const auto wobble = [&] { return how.jitter * (2.0 * random() / 4294967296.0 - 1.0); };
    const long double period_ns = 1e9L / (signal.carrier_hz * (1 + how.carrier_error));
    const long double light_ns = period_ns * signal.duty;
    std::vector<long double> ends_ns;  // of each run, from the lead-in's start
    long double at = how.lead_in_us * 1000.0L;
    for (double us : signal.runs_us) ends_ns.push_back(at += us * 1000.0L);
    const long double marks_end_ns = ends_ns.back();
    size_t run = 0;
    const auto light_at = [&](long double t) {
        if (t < how.lead_in_us * 1000.0L) return false;
        while (run < ends_ns.size() && t >= ends_ns[run]) ++run;
        if (run >= ends_ns.size() || run % 2 != 0) return false;
        const long double mark_start = run == 0 ? how.lead_in_us * 1000.0L : ends_ns[run - 1];
        return std::fmod(t - mark_start, period_ns) < light_ns;
    };

    Sampled out;
    long double t = how.phase * how.sample_ns;
    if (how.triggered) {
        while (!light_at(t)) t += how.sample_ns * (1 + wobble());
        t += how.sample_ns * (1 + wobble());
    }
    size_t count = 0;
    for (; t < marks_end_ns + 3e6L || count % 8 != 0; ++count) {
        if (count % 8 == 0) out.bytes.push_back(0);
        if (light_at(t))
            out.bytes.back() = static_cast<uint8_t>(out.bytes.back() | (0x80 >> (count % 8)));
        t += how.sample_ns * (1 + wobble());
    }
    out.truth_us = signal.runs_us;
    out.truth_us.push_back(static_cast<double>((t - marks_end_ns) / 1000.0L));
    return out;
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

std::vector<double> frame_runs(const std::vector<uint32_t>& runs) {
    return {runs.begin(), runs.end()};
}

// The frames of the sweeps: the built-in remote's NEC as LIRC's remotes time
// it, and a Sony and an RC5 as make renders them.
std::vector<uint32_t> nec_runs() { return nec_as_lirc_times_it().durations_us; }
std::vector<uint32_t> sony_runs() { return made_signal("sony12:0x01:0x15").durations_us; }
std::vector<uint32_t> rc5_runs() { return made_signal("rc5:0x14:0x35:1").durations_us; }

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

const Source SOURCES[] = {
    {"NEC", [](double, double) { return frame_runs(nec_runs()); }},
    {"Sony 12", [](double, double) { return frame_runs(sony_runs()); }},
    {"RC5", [](double, double) { return frame_runs(rc5_runs()); }},
    {"whole carrier periods", [](double c, double d) { return period_runs(c, d, false); }},
    {"cut in a light phase", [](double c, double d) { return period_runs(c, d, true); }},
};
const double CARRIERS[] = {36000, 38000, 40000, 56000};
const double DUTIES[] = {0.25, 0.33, 0.5};
const double SAMPLE_PERIODS_NS[] = {500, 1673.5, 3000};

// The worst of a sweep, each against what it may be.
struct Worst {
    double run = 0;      // a run's error, as a share of its bound
    double carrier = 0;  // relative
    double duty = 0;     // points
};

// Every mark and space, the first mark and the last space included, within
// what the capture can tell (half the dark phase of a carrier period and one
// sample period, plus 2 us), the carrier within 0.3 % and the duty cycle
// within 3 points, against the truth in the microseconds of `rate`.
void expect_within_bounds(const std::vector<uint8_t>& bytes, const std::vector<double>& truth_us,
                          double carrier, double duty, double sample_ns, float rate,
                          const std::string& what, Worst& worst) {
    ASSERT_LE(bytes.size(), size_t(MAX_PLAY_BYTES)) << what;
    // Microseconds as the rate reckons them, for a true time.
    const double scale = 1000.0 / sample_ns / static_cast<double>(rate);
    PreciseCapture got;
    std::string why;
    ASSERT_TRUE(
        decode_capture_precisely(bytes.data(), static_cast<uint16_t>(bytes.size()), rate, got, why))
        << what << ": " << why;
    EXPECT_EQ(got.short_marks, 0u) << what;
    const double true_carrier = carrier / scale;
    const double carrier_error = std::fabs(got.carrier_hz / true_carrier - 1);
    EXPECT_LE(carrier_error, 0.003)
        << what << ": carrier " << got.carrier_hz << " Hz, truly " << true_carrier;
    EXPECT_NEAR(got.duty_cycle, duty, 0.03) << what;
    worst.carrier = std::max(worst.carrier, carrier_error);
    worst.duty = std::max(worst.duty, std::fabs(got.duty_cycle - duty) * 100);

    const double dark_us = (1 - duty) * 1e6 / carrier;
    const double bound = (dark_us / 2 + sample_ns / 1000) * scale + 2;
    ASSERT_EQ(got.durations_us.size(), truth_us.size()) << what;
    for (size_t i = 0; i < truth_us.size(); ++i) {
        const double error = std::fabs(got.durations_us[i] - truth_us[i] * scale);
        worst.run = std::max(worst.run, error / bound);
        EXPECT_LE(error, bound) << what << ": run " << i << " is " << got.durations_us[i]
                                << " us, truly " << truth_us[i] * scale << ", bound " << bound;
    }
}

std::string describe(const char* source, double carrier, double duty, const Sampling& how) {
    return std::string(source) + " at " + std::to_string(carrier * (1 + how.carrier_error)) +
           " Hz, duty " + std::to_string(duty) + ", " + std::to_string(how.sample_ns) +
           " ns a sample, phase " + std::to_string(how.phase) +
           (how.triggered ? ", from the read after the first light" : "") +
           (how.jitter > 0 ? ", jitter seed " + std::to_string(how.seed) : "");
}

void report(const char* sweep, const Worst& worst) {
    std::cout << sweep << ": worst run at " << worst.run * 100 << " % of its bound, carrier "
              << worst.carrier * 100 << " % off, duty cycle " << worst.duty << " points off\n";
}

// Samples on an exact clock, of an exact carrier, behind a dark lead-in.
TEST(DecodeCapturePrecisely, ComesWithinWhatTheCaptureCanTell) {
    Worst worst;
    int case_number = 0;
    for (double sample_ns : SAMPLE_PERIODS_NS) {
        const float rate = measured_rate(sample_ns);
        for (const Source& source : SOURCES) {
            for (double carrier : CARRIERS) {
                for (double duty : DUTIES) {
                    ++case_number;
                    const IdealSignal signal{source.runs(carrier, duty), carrier, duty};
                    Sampling how{sample_ns};
                    how.phase = std::fmod(case_number * 0.618034, 1.0);
                    const Sampled s = sampled(signal, how);
                    expect_within_bounds(s.bytes, s.truth_us, carrier, duty, sample_ns, rate,
                                         describe(source.name, carrier, duty, how), worst);
                }
            }
        }
    }
    report("exact clock and carrier", worst);
}

// As a capture samples, from the read after the first light, at a random
// phase, with the carrier off by up to 0.5 % and each sample period by up
// to 1 %: the first mark begins at the read that ended the wait.
TEST(DecodeCapturePrecisely, ComesWithinWhatTheCaptureCanTellOnAWanderingClock) {
    Worst worst;
    std::mt19937 random(29);
    const auto uniform = [&](double low, double high) {
        return low + (high - low) * (random() / 4294967296.0);
    };
    for (double sample_ns : SAMPLE_PERIODS_NS) {
        const float rate = measured_rate(sample_ns);
        for (const Source& source : SOURCES) {
            for (double carrier : CARRIERS) {
                for (double duty : DUTIES) {
                    for (int draw = 0; draw < 3; ++draw) {
                        Sampling how{sample_ns};
                        how.triggered = true;
                        how.phase = uniform(0, 1);
                        how.carrier_error = uniform(-0.005, 0.005);
                        how.jitter = 0.01;
                        how.seed = random();
                        const IdealSignal signal{source.runs(carrier, duty), carrier, duty};
                        const Sampled s = sampled(signal, how);
                        expect_within_bounds(s.bytes, s.truth_us, carrier * (1 + how.carrier_error),
                                             duty, sample_ns, rate,
                                             describe(source.name, carrier, duty, how), worst);
                    }
                }
            }
        }
    }
    report("wandering clock and carrier", worst);
}

// The simulated PC's own capture of its remote (a carrier of half light,
// sampled on its exact clock): the lead-in moves the sampling phase.
TEST(DecodeCapturePrecisely, ComesWithinWhatTheCaptureCanTellOnTheSimulatedPc) {
    struct Case {
        const char* name;
        std::vector<uint32_t> (*runs)();
        uint32_t carrier_hz;
        double access_ns;
    };
    const Case cases[] = {
        {"NEC", nec_runs, 36000, 3000}, {"NEC", nec_runs, 38000, 3000},
        {"NEC", nec_runs, 40000, 3000}, {"RC5", rc5_runs, 56000, 5000},
        {"RC5", rc5_runs, 36000, 500},  {"Sony 12", sony_runs, 38000, 5000},
    };
    Worst worst;
    for (const Case& c : cases) {
        const float rate = measured_rate(c.access_ns);
        const std::vector<uint32_t> runs = c.runs();
        for (int step = 0; step < 25; ++step) {
            SimulatedPcConfig config;
            config.access_ns = c.access_ns;
            config.remote.carrier_hz = c.carrier_hz;
            config.remote.durations_us = runs;
            config.leadin_us = 5000 + step * 0.137;
            ASSERT_TRUE(start_simulated_pc(config));
            std::vector<uint8_t> buffer(SAMPLE_BUFFER_SIZE);
            uint16_t length = 0;
            // The remote's lead-in begins with the capture's first access;
            // the window's 240,000 reads and one write end it.
            const double start_ns = simulated_pc_now_ns();
            const CaptureResult result = capture_samples(buffer.data(), length);
            const double first_ns =
                simulated_pc_now_ns() - (SAMPLE_BUFFER_SIZE * 8 + 1) * c.access_ns;
            stop_simulated_pc();
            ASSERT_EQ(result, CaptureResult::captured);
            buffer.resize(length);
            // The capture leaves out the byte in which the signal ends: its
            // samples end inside the last mark, which is cut there.
            const double end_ns = first_ns + length * 8 * c.access_ns;
            std::vector<double> truth;
            double at_ns = start_ns + config.leadin_us * 1000;
            for (uint32_t us : runs) {
                if (at_ns + us * 1000.0 >= end_ns) {
                    truth.push_back((end_ns - at_ns) / 1000);
                    break;
                }
                truth.push_back(us);
                at_ns += us * 1000.0;
            }
            ASSERT_EQ(truth.size(), runs.size());
            Sampling how{c.access_ns};
            how.phase = (first_ns - c.access_ns - start_ns) / c.access_ns -
                        config.leadin_us * 1000 / c.access_ns;
            how.triggered = true;
            expect_within_bounds(buffer, truth, c.carrier_hz, 0.5, c.access_ns, rate,
                                 describe(c.name, c.carrier_hz, 0.5, how), worst);
        }
    }
    report("simulated PC", worst);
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
    Sampling how{1675.15};
    how.lead_in_us = 0;
    const std::vector<uint8_t> bytes = sampled(envelope, how).bytes;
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
    EXPECT_EQ(fallback.notes[0], "no carrier-like marks: decoded as quivox's text recording does");
}

// A mark of one carrier period has no cycles to tell its end by: it is
// taken from its first to its last light sample, with a note.
TEST(DecodeCapturePrecisely, MeasuresMarksShorterThanTwoPeriodsFromLightToLight) {
    const double period_us = 1e6 / 38000;
    IdealSignal signal{{560, 560, period_us, 1690, 560}, 38000, 0.5};
    Sampling how{1675.15};
    how.phase = 0.25;
    const std::vector<uint8_t> bytes = sampled(signal, how).bytes;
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
