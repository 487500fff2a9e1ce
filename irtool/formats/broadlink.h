// Broadlink's infrared codes (RM mini, RM pro, RM4: the codes Home Assistant
// and its SmartIR add-on keep), as base64 or as hexadecimal text.
//
// The packet, as the devices learn and send it:
//   byte 0     0x26 infrared (0xB2 and 0xD7 are radio codes at 433 and 315 MHz)
//   byte 1     repeat count: the device sends the code this many times more
//   bytes 2-3  the number of bytes of durations that follow, little-endian
//   durations  mark first, alternating, in units of 1/32768 s (30.52 us), one
//              byte each from 1 to 255, or a 0x00 byte and two bytes,
//              big-endian, for longer ones
//   padding    learned codes come with zero bytes to a multiple of 16
// A learned code ends with the space 0x00 0x0D 0x05 (3333 units, 101.7 ms,
// the device's time-out). Some tools close theirs with the bare bytes 0x0D
// 0x05 instead (after the durations, or as their last two), which are read
// as that closing mark and no part of the signal.
//
// Sources: python-broadlink's protocol.md (the layout, "µs * 269 / 8192",
// later "2^-15 s units"; its code converts with 32.84 us a unit, which real
// learned codes contradict: their NEC and Samsung headers and bits come out
// 7 to 8 % too long with it and within 1 % with 1/32768 s), learned codes of
// SmartIR (codes/media_player/1000.json, 1060.json).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "irtool/formats/format.h"

enum class BroadlinkText { base64, hex };

// The rows of the format table: read alike (the reader takes either form),
// written as base64 and as hexadecimal digits. Reading gives the one code's
// durations in whole microseconds and no carrier (Broadlink codes hold
// none); radio codes and damaged packets are refused; a repeat count and
// bytes after the durations other than zeros are noted.
extern const SignalFormat BROADLINK_FORMAT;
extern const SignalFormat BROADLINK_HEX_FORMAT;

// Whether `content` is one Broadlink code: base64 (optionally after "b64:",
// as Home Assistant sends it) or hexadecimal digits, whose first byte is
// that of an infrared or radio packet.
bool looks_like_broadlink(std::string_view content);

// `signal` as one Broadlink packet in `text`, with a line end: repeat count
// 0, each duration rounded to the nearest unit (at least 1), closed by the
// space of 3333 units when it ends on a mark. False, with `why`, when a
// duration is longer than 65535 units (2 s); a carrier outside 36 to 40 kHz
// is noted, as the devices send every code at their own (about 38 kHz).
bool write_broadlink(const IrSignal& signal, BroadlinkText form, std::string& text,
                     std::vector<std::string>& notes, std::string& why);
