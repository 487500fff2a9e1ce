// A signal as quivox-ir read it from a file: its marks and spaces, its
// carrier and the carrier's duty cycle, and where it came from (the format
// it was read as; of a capture, how and at what speed it was decoded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "irtool/signal/ir_signal.h"

struct SignalFormat;

// The carrier assumed, in hertz, when a file gives none.
constexpr uint32_t ASSUMED_CARRIER_HZ = 38000;

// How a binary sample file is decoded: with every carrier cycle it holds
// (precise), or exactly as quivox's text recording decodes a capture.
enum class CaptureDecoder { precise, quivox };

// A speed figure and the samples per microsecond it stands for, worked out
// once where the figure comes in (--speed, QUIVOX.INI) and handed on whole.
struct SampleRate {
    SampleRate() = default;
    // The rate of `speed`, as samples_per_usec gives it. Not explicit: a
    // speed figure stands for its rate wherever one is asked for.
    SampleRate(int32_t speed);  // NOLINT(google-explicit-constructor)

    int32_t speed = 0;
    float per_us = 0;  // samples per microsecond
};

// What a binary sample file holds besides its signal.
struct CaptureFacts {
    CaptureDecoder decoder = CaptureDecoder::quivox;  // the decoding the figures come from
    SampleRate rate;                                  // the samples were decoded at
    uint16_t preamble = 0;                            // bytes of the first burst
    std::vector<uint8_t> samples;                     // the bytes decoded, at most MAX_PLAY_BYTES
    uint32_t measured_marks = 0;  // precise: the marks the carrier was measured over
};

// A note about one line of the file: a line of a text sample file that
// quivox takes as the duration before it again.
struct LineNote {
    size_t line = 0;   // from 1
    std::string what;  // what is said of it, read after "line N ": "is empty: ..."
};

// One code of a remote read whole: its name and its runs, mended as a
// signal's are (mark first and alternating, none of 0).
struct CodeRuns {
    std::string name;
    std::vector<uint32_t> durations_us;
};

struct LoadedSignal {
    const SignalFormat* format = nullptr;  // the format it was read as
    IrSignal signal;                       // carrier_hz 0: no carrier, or none usable
    // Whether the file gave a carrier (or the decoding found one): a text
    // sample file without a CARRIER number has none.
    bool has_carrier = false;
    // The figure a file gave where it is no carrier (a text sample file's
    // CARRIER of 0 or less); 0 otherwise.
    int32_t unusable_carrier = 0;
    double duty_cycle = 0;             // the carrier's light share, 0 to 1, where it was measured
    std::vector<std::string> notes;    // what the tool left out or assumed, and why
    std::vector<LineNote> line_notes;  // notes of one line each, in line order
    uint64_t lead_in_us = 0;           // dark before the first mark, not part of `signal`
    std::optional<CaptureFacts> capture;  // binary sample files only
    // Whether the carrier is one assume_carrier gave, not the file's.
    bool carrier_assumed = false;
    // A remote read with ReadRequest::every_code: each of its codes, in the
    // order of the file (a code that holds no pulse left out, with a note).
    // Empty for a file of one signal.
    std::vector<CodeRuns> codes;
};

// The carrier as the file gives it, usable or not: what reports show when
// `has_carrier`.
int64_t stated_carrier(const LoadedSignal& loaded);

// Every note as a report shows it: those about a line first, as "line N
// WHAT", then the others.
std::vector<std::string> shown_notes(const LoadedSignal& loaded);

// Gives a signal without a usable carrier ASSUMED_CARRIER_HZ, with a note
// that says so ("no carrier given: ..." or "carrier N Hz unusable: ...").
void assume_carrier(LoadedSignal& loaded);
