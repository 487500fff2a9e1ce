// The analysis of unknown signals: from the durations every format gives
// (microseconds, mark first, and the carrier), the frame structure (lead-in,
// bit coding and timings, trailer, repeat, frame gap), the bits, the fields
// across several signals of one remote with their relations and checksums,
// and an IRP text the protocol engine renders and decodes. How sure it is
// comes with it, and what it had to choose rather than measure is said so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/analyze/fields.h"
#include "irtool/analyze/structure.h"

namespace analyze {

struct Capture {
    std::string name;                    // the button or file, for the report
    uint32_t carrier_hz = 0;             // 0: the source gave none
    std::vector<uint32_t> durations_us;  // mark first, alternating
};

// How well the structure reproduces the runs it was found from: each
// captured run against its nominal length (frame endings apart).
struct Fit {
    size_t runs = 0;
    size_t within = 0;    // within 10 % of the nominal length
    size_t accepted = 0;  // within 25 % or 100 microseconds, as receivers take them
    double worst = 0;     // the largest deviation, as a fraction of the nominal length
    double mean = 0;
    size_t worst_signal = 0;
    size_t worst_run = 0;  // index in that signal's durations
};

// One of the analysed signals.
struct SignalResult {
    std::string name;
    bool fits = false;             // read with the common structure
    std::string why_not;           // when not
    size_t frames = 0;             // frames captured
    std::vector<uint8_t> payload;  // its bits in the order sent, when it fits
};

enum class Sureness { sure, likely, unsure };

struct Analysis {
    bool found = false;
    // What each template made of the signals: "pulse pairs: ...".
    std::vector<std::string> tried;
    Structure structure;
    Layout layout;
    std::string irp;
    Fit fit;
    double coverage = 0;  // of the runs, the share inside runs of bits
    double skew_us = 0;   // the receiver's: marks measured this much long, spaces short
    double noise_us = 0;  // the scatter of the runs about their nominal lengths
    Sureness sureness = Sureness::unsure;
    std::vector<SignalResult> signals;
    // Things chosen by convention or from too little, never measured.
    std::vector<std::string> chosen;
    // What one signal suggests but cannot show ("in this signal, byte 3 is
    // the complement of byte 2").
    std::vector<std::string> hints;

    // The payloads of the signals that fit, in order.
    std::vector<std::vector<uint8_t>> payloads() const;
};

// Analyses `captures` as signals of one remote (one capture: one signal).
Analysis analyze_captures(const std::vector<Capture>& captures);

// "sure", "likely", "unsure".
const char* sureness_name(Sureness sureness);

// The analysis as an entry of a protocol file (the format of
// irtool/protocols/protocols.irp): "protocol NAME", its IRP, and a note of
// where it comes from. Empty when nothing was found.
std::string protocol_entry(const std::string& name, const Analysis& analysis);

}  // namespace analyze
