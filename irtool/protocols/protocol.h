// What every remote-control protocol of quivox-ir provides, and the table of
// them. Each protocol family lives in one file of this folder with its names
// (ours for make, the kernel's for scancodes), carrier, timings in
// microseconds, tolerances, scancode layout, encoder and decoder; the table
// (table.cpp) is the only list of them, and info, make, the frame argument,
// --help and the JSON all walk it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Protocol { nec, samsung, jvc, sony, rc5, rc6, panasonic, sanyo, sharp, rcmm, imon };

// What one frame carries. Which members count depends on the protocol (each
// family's file says): `address` and `command` always, `bits` for the
// protocols of several lengths, `extra` for a third field, `toggle` where the
// frame has one.
struct FrameFields {
    Protocol protocol = Protocol::nec;
    bool extended = false;  // nec, samsung: a 16-bit address; rc5: command >= 64
    bool repeat = false;    // nec, jvc: the repeat frame
    int bits = 0;           // sony: 12, 15 or 20; rc5: 14, 15 or 20; rc6: 0 (mode 0), 20, 24, 32
    uint32_t address = 0;
    uint32_t command = 0;
    uint32_t extra = 0;  // sony 20-bit: the extended bits; rc5x: the second command
    int toggle = 0;      // rc5, rc6
    uint16_t vendor = 0x2002;

    bool operator==(const FrameFields& other) const;
};

// One named field of a frame, as the reports print it.
struct FieldValue {
    const char* name;  // "address", "command", "toggle", "extended", "vendor"
    uint32_t value;
    int hex_digits;  // 0: print in decimal
};

// One piece of a frame for the picture: a bit ("0" or "1") or a part such as
// "header", "leader" or "stop". Microseconds from the signal's first mark.
struct FrameSymbol {
    uint64_t start_us;
    uint64_t end_us;
    std::string label;
};

struct IdentifiedFrame {
    FrameFields fields;
    size_t first_run = 0;   // index of the frame's first mark in durations_us
    size_t last_run = 0;    // index of its last mark
    uint64_t start_us = 0;  // from the signal's first mark; RC5 begins with a dark half bit
    uint64_t end_us = 0;    // the end of its last mark
    std::vector<FrameSymbol> symbols;
};

// Where a decoder gave up: the run it could not take and why. `what` is a
// constant text ("header mark", "bit space is neither 0 nor 1"); decoders
// fill it on every failed attempt, so it must cost nothing.
struct DecodeStop {
    size_t run = 0;
    const char* what = "";
};

// What decoding works on: the durations (microseconds, mark first) and the
// start of every run.
struct Track {
    const std::vector<uint32_t>& d;
    std::vector<uint64_t> t;  // t[i] = start of run i; t[size] = end of the signal
    bool has(size_t i) const { return i < d.size(); }
    // d[i] matches `nominal` (matches_duration, or within `margin` where wider).
    bool matches(size_t i, uint32_t nominal, uint32_t margin = 0) const;
    // A frame whose last mark is run `gap - 1` ends there if the signal ends
    // or the space `gap` is longer than anything inside the frame.
    bool ends_at(size_t gap, uint32_t longest_inside) const;
    // Sets the runs and times of `frame`, from mark `first` to mark `last`;
    // it starts at the start of `first`.
    void span(IdentifiedFrame& frame, size_t first, size_t last) const;
    // Records where decoding stopped and returns false.
    static bool stop(DecodeStop& at, size_t run, const char* what);
};

// One name `make` takes: PROTOCOL:ADDRESS:COMMAND[:FOURTH].
struct ProtocolForm {
    const char* name;  // "nec", "necx", "sony20", "rc6", ...
    int variant;       // handed to the family's fill_form: bits, or 1 for extended
    uint32_t address_max;
    uint32_t command_max;
    const char* fourth;  // what the optional fourth field is, or nullptr
    uint32_t fourth_max;
};

// One of the kernel's protocol names, with the bits its scancodes may have.
struct KernelForm {
    const char* name;  // "nec", "rc6_mce", "rc-mm-12", ...
    uint32_t mask;
};

struct KernelScancode {
    const char* protocol = "";  // a KernelForm's name
    uint32_t scancode = 0;
};

struct ProtocolFamily {
    Protocol protocol;
    const char* title;  // for --help and the manual: "NEC", "Sony SIRC", ...
    uint32_t carrier_hz;
    // The usual time from the start of one frame to the start of the next, in
    // microseconds, for a remote that keeps its button pressed.
    uint32_t frame_period_us;
    std::vector<ProtocolForm> forms;
    std::vector<KernelForm> kernel_forms;

    // "NEC", "RC6 mode 6A", "Kaseikyo", ...
    std::string (*name)(const FrameFields&);
    // "standard", "extended", "repeat", "12-bit", ...
    std::string (*variant)(const FrameFields&);
    std::vector<FieldValue> (*field_values)(const FrameFields&);
    // The frame of a make form, its address and command already parsed from
    // `parts` (the argument split at its colons); `fourth` is 0 when not
    // given. False, with `why`, when the fields make no such frame.
    bool (*fill_form)(const ProtocolForm&, const std::vector<std::string>& parts, uint32_t fourth,
                      FrameFields&, std::string& why);
    // False when the kernel has no scancode for the frame.
    bool (*kernel_scancode)(const FrameFields&, KernelScancode&);
    // The frame of a kernel scancode whose bits lie within the form's mask.
    // False, with `why`, when the kernel would report that frame otherwise.
    bool (*from_scancode)(const KernelForm&, uint32_t scancode, FrameFields&, std::string& why);
    // The runs of one frame in microseconds, mark first, ending with its last
    // mark. Fields beyond the protocol's widths are cut to them.
    std::vector<uint32_t> (*encode)(const FrameFields&);
    // The frame whose first mark is run `i`, or false with where it stopped.
    // `previous` is the frame identified just before, or nullptr.
    bool (*decode)(const Track&, size_t i, const IdentifiedFrame* previous, IdentifiedFrame&,
                   DecodeStop&);
};

// Every protocol family, in the order --help and the manual list them.
const std::vector<const ProtocolFamily*>& protocol_table();
const ProtocolFamily& family_of(Protocol protocol);

// "nec, necx, samsung, ...": every make form's name, in table order.
std::string frame_protocol_names();
// "nec, necx, nec32, ...": every kernel protocol name, in table order.
std::string kernel_protocol_names();
