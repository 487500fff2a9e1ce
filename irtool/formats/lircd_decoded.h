// A lircd.conf remote of decoded codes, as LIRC's irrecord writes them: the
// protocol's timings once in the remote's header, each code one number.
//
// LIRC sends a code as: header (pulse, space), plead, the pre_data bits,
// the code's bits, ptrail, then the gap: with CONST_LENGTH from the start
// of the code, else after it; a held button sends `repeat` (pulse, space)
// and ptrail instead when the remote has one. Bits go most significant
// first: SPACE_ENC sends each as the (pulse, space) of `one` or `zero`
// (pulse distance and pulse width alike); RC5 as halves of one.pulse, a 1
// space then pulse, a 0 pulse then space; RC6 its bits alike, those of
// rc6_mask twice as long (so LIRC's number of an RC6 frame, whose 1 is
// light first, is its bits inverted); RCMM two bits at a
// time, as zero, one, two or three. toggle_bit_mask marks the bits a new
// press flips, of pre_data and code together, counted from the least
// significant; irsimsend sends them set on a first press, but for RC-MM
// remotes, whose it sends as written. A code is written with its toggle
// bits as recorded. (LIRC's lircd.conf manual page;
// each checked with Debian's irsimsend and irsimreceive.)
//
// What a code's protocol looks like in these terms is the protocol engine's
// to say, in a LircLayout; this writes the remote when all codes share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class LircCoding { space_enc, rc5, rc6, rcmm };

// A pulse and the space after it, in microseconds; both 0 where none.
struct LircPair {
    uint32_t pulse_us = 0;
    uint32_t space_us = 0;
    bool present() const { return pulse_us != 0 || space_us != 0; }
    bool operator==(const LircPair& o) const {
        return pulse_us == o.pulse_us && space_us == o.space_us;
    }
};

// A protocol's frames as lircd.conf describes them, for every code of a
// remote alike; only the codes' values differ.
struct LircLayout {
    std::string protocol;  // the protocol's name, for the file's comment: "NEC1"
    LircCoding coding = LircCoding::space_enc;
    uint32_t carrier_hz = 0;          // 0: none given
    uint32_t duty_cycle_percent = 0;  // 0: none given
    LircPair header;
    uint32_t plead_us = 0;
    LircPair zero, one, two, three;  // two and three for RCMM only
    uint32_t ptrail_us = 0;
    LircPair repeat;  // the frame a held button sends, if any
    // The pairs LIRC sends after the first `pre_bits` bits and before the
    // last `post_bits` (its pre and post, between pre_data, the code and
    // post_data), where present.
    LircPair pre, post;
    int pre_bits = 0, post_bits = 0;
    uint32_t gap_us = 0;
    bool const_length = false;  // gap_us from the start of one code to the next
    int bits = 0;               // of each code, all of them: pre_data is the writer's
    // How many of the leading bits are the device's (an address): the
    // writer makes them pre_data when every code has the same.
    int device_bits = 0;
    uint64_t toggle_bit_mask = 0;
    uint64_t rc6_mask = 0;
    int min_repeat = 0;
    // LIRC's tolerances: a duration within eps percent or aeps microseconds
    // of its nominal, whichever is wider. RC-MM's close steps need LIRC's
    // eps of 2 (its generic RCMM-32.conf); 30 takes one for the next.
    int eps_percent = 30;
    int aeps_us = 100;

    bool operator==(const LircLayout& o) const;
};

// One code: its name (one word of a lircd.conf) and, when its protocol is
// one LIRC can describe, its layout and value: its `bits` bits as LIRC
// numbers them (above), the first sent the most significant.
struct LircCode {
    std::string name;
    bool decoded = false;
    LircLayout layout;
    uint64_t value = 0;
    std::string why_raw;  // when !decoded: why LIRC cannot describe it
};

// Whether `codes` can be written decoded: every one decoded, all of one
// layout. False, with `why` for the raw remote's comment line ("KEY_A is
// RC5, KEY_B is NEC1"; "KEY_C: a protocol LIRC cannot describe", the first
// three such codes and how many more).
bool lircd_decodable(const std::vector<LircCode>& codes, std::string& why);

// `codes` as one decoded lircd.conf remote named `remote` in `text`, with a
// comment line that names the protocol. False, with `why`, when
// lircd_decodable() is false, or a name is not one word of a lircd.conf
// (empty, with a blank, '#' or a control character).
bool write_lircd_decoded(const std::string& remote, const std::vector<LircCode>& codes,
                         std::string& text, std::string& why);

// The runs of the frame of the code `value` of `layout`, its bits as given:
// through its last pulse (the space a last bit ends on is the gap's). This
// is what LIRC's irsimsend sends for a press before the gap, but that it
// sends the toggle bits set on a first press (and flips them on each new
// one).
std::vector<uint32_t> lirc_frame_runs(const LircLayout& layout, uint64_t value);

// A code as a recording holds it: the runs of its first frame (first mark
// to last), the space after them (0: none; the recording ends there), and
// how many more frames of the same code follow.
struct LircRecording {
    std::vector<uint32_t> frame_runs;
    uint32_t space_after_us = 0;
    size_t more_frames = 0;
};

// Fits the timings of `layout` to recordings of its codes, as LIRC's
// irrecord measures a remote: `recordings[i]` of the code `values[i]`
// (nullptr where none was recorded). Each duration of the layout becomes
// the one that sends the recorded runs closest in least squares, the gap
// that of the spaces after the frames (from the start of each frame where
// that spreads them less), min_repeat the repeats every recording holds.
// False, with `why`, when a frame is not the code's runs or a recording
// would not be taken for its code within the layout's tolerances.
bool fit_lirc_layout(LircLayout& layout, const std::vector<uint64_t>& values,
                     const std::vector<const LircRecording*>& recordings, std::string& why);
