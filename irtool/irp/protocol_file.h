// The protocol file: one entry per protocol, its name as the field knows it,
// its IRP, and what the engine's defaults do not say about it.
//
//   # a comment line
//   protocol NEC1
//     irp          {38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)[...]
//     prefer-over  NEC2
//     alias        nec
//     kernel       nec D<<8|F if S==255-D
//
// Keys: irp (once, required), prefer-over (a name, and `if` a condition),
// alias, kernel, show and show-repeat (repeatable),
// decode-only, reject-repeatless and carrier-required (true or false), relative-tolerance (a
// fraction), absolute-tolerance and minimum-leadout (microseconds),
// frequency-tolerance (hertz, -1: the carrier is not checked), note (text).
// An unknown key, a second irp, a name given twice is an error of the file,
// named with its line. Names are unique compared without case; an alias is
// unique as it is written, so that `nec` may name NEC1 while NEC is a
// protocol of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace irp {

// How the kernel's decoder reports this protocol's frames: its protocol name
// and the scancode as an expression of the parameters, where the condition
// (an expression too) holds; the first line whose condition holds wins.
struct KernelLine {
    std::string protocol;
    std::string layout;
    std::string condition;  // empty: always
    size_t line = 0;
};

// Where a signal reads as this protocol and as `protocol`, this one is
// named, where the condition (an expression of this protocol's parameters)
// holds.
struct Preference {
    std::string protocol;
    std::string condition;  // empty: always
    size_t line = 0;
};

// How quivox-ir's own reports name this protocol's frames, where they did
// before the protocol file: "NEC, extended, address:4=D|S<<8, command:2=F",
// with an optional condition over the parameters; the first line whose
// condition holds names a frame. `repeat` lines name the frames of the
// repeat part (a ditto) instead. The engine keeps the text; quivox-ir's
// protocols read it.
struct ShownLine {
    std::string text;
    std::string condition;  // empty: always
    bool repeat = false;
    size_t line = 0;
};

struct ProtocolEntry {
    std::string name;
    std::string irp;
    size_t line = 0;  // of its `protocol` line
    std::vector<Preference> prefer_over;
    std::vector<std::string> aliases;
    bool decode_only = false;
    bool reject_repeatless = false;
    bool carrier_required = false;
    std::optional<double> relative_tolerance;
    std::optional<double> absolute_tolerance;
    std::optional<double> frequency_tolerance;
    std::optional<double> minimum_leadout;
    std::vector<KernelLine> kernel;
    std::vector<ShownLine> shown;
    std::string note;
};

// The entries of `text`, in file order; false with `why`
// ("protocols.irp:12: unknown key 'prefer'") where the file is wrong.
bool read_protocol_file(const std::string& text, const std::string& file_name,
                        std::vector<ProtocolEntry>& out, std::string& why);

// The entry whose `protocol` line begins at offset `at` of `text` and is
// line `line`, read up to the next entry as read_protocol_file reads it (a
// file read whole before: its names are not checked against the others').
bool read_protocol_entry(std::string_view text, size_t at, size_t line,
                         const std::string& file_name, ProtocolEntry& out, std::string& why);

// Names compare without case: "nec1" is NEC1.
bool same_name(std::string_view a, std::string_view b);

}  // namespace irp
