// Finding the frames of known protocols in a signal: the protocol engine
// reads the signal against every protocol of the file (irtool/irp/), and
// each reading's copies (its intro, each repeat, its ending) become the
// frames that info, plot and the JSON list, each named as irtool/protocols/
// shown.h says and with its kernel scancode where the kernel has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/database.h"
#include "irtool/protocols/scancodes.h"
#include "irtool/protocols/shown.h"
#include "irtool/signal/ir_signal.h"

// A protocol of the file and the parameters a signal gives it.
struct ProtocolReading {
    const irp::Protocol* protocol = nullptr;
    std::vector<irp::NamedValue> parameters;

    const std::string& name() const { return protocol->entry.name; }
    // "NEC1 D=4,S=251,F=8".
    std::string text() const;
};

// One piece of a frame for the picture: a symbol's bits ("0", "1", "01") or
// a part such as "header" or "stop". Microseconds from the signal's first
// mark.
struct FrameSymbol {
    uint64_t start_us;
    uint64_t end_us;
    std::string label;
};

struct IdentifiedFrame {
    // The reading this frame is a copy of, and which copy.
    ProtocolReading reading;
    irp::PartKind part = irp::PartKind::intro;
    size_t reading_number = 0;  // frames of one reading share it, counted from 0
    ShownFrame shown;
    bool has_scancode = false;
    KernelScancode scancode;
    // The other protocols that read the same runs, the preferred first.
    std::vector<ProtocolReading> alternatives;
    size_t first_run = 0;   // index of the frame's first mark in durations_us
    size_t last_run = 0;    // index of its last mark
    uint64_t start_us = 0;  // from the signal's first mark
    uint64_t end_us = 0;    // the end of its last mark
    std::vector<FrameSymbol> symbols;
};

// Every frame of a known protocol, in the order they were sent: from the
// signal's first mark the reading the protocol file prefers, then the next
// from the mark after it (irtool/irp/database.h says how readings are told
// apart). `with_symbols` false leaves every frame's symbols empty, for
// reports that do not draw them.
std::vector<IdentifiedFrame> identify_frames(const IrSignal& signal, bool with_symbols = true);
// The same against another database (the tests' samples).
std::vector<IdentifiedFrame> identify_frames(const irp::Database& database, const IrSignal& signal,
                                             bool with_symbols);
