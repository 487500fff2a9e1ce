// What a code's reading (irtool/formats/code_reading.h) is as the other
// forms of a code: the signal it sends, the reading a recorded signal is,
// its kernel scancode and its lircd.conf layout. This is the one place
// where the formats ask the protocol file (irtool/protocols/), whose
// protocols the readings name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "irtool/formats/lircd_decoded.h"
#include "irtool/formats/code_reading.h"
#include "irtool/signal/ir_signal.h"

// The signal of one frame of `reading`, ending on its last mark, at its
// protocol's carrier. False, with `why`, when the protocol is none known
// here or a parameter does not fit it.
bool render_reading(const CodeReading& reading, IrSignal& signal, std::string& why);

// The frames of a recorded signal when they are the frames of one code.
struct CodeFrames {
    CodeReading reading;  // the first frame's
    struct Span {
        size_t first_run;  // the frame's first mark in durations_us
        size_t last_run;   // its last mark
    };
    // Each frame of the reading in the order sent, toggle bits aside.
    std::vector<Span> frames;
    size_t repeat_frames = 0;  // the short frames a held button sends after them
};

// The frames of `signal` when they are all frames of one reading (toggle
// bits aside), perhaps followed by repeat frames, and the signal holds
// nothing else but the spaces between them. False, with `why`, when no
// frame is found, runs are no frame's, or frames of two codes are there.
bool code_frames(const IrSignal& signal, CodeFrames& frames, std::string& why);

// The kernel protocol ("nec", "rc6_mce", ...) and scancode of `reading`, as
// the kernel's decoders report its frames. False, with `why`, when the
// kernel has none for it.
bool kernel_scancode_of(const CodeReading& reading, std::string& variant, uint32_t& scancode,
                        std::string& why);

// `reading` in a lircd.conf's terms: the layout of its protocol (nominal
// timings) and the code's value as LIRC numbers it. False, with `why`,
// when LIRC cannot describe the protocol.
bool lirc_code_of(const CodeReading& reading, LircLayout& layout, uint64_t& value,
                  std::string& why);
