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

#include "irtool/formats/named_code.h"

enum class BroadlinkText { base64, hex };

// Whether `content` is one Broadlink code: base64 (optionally after "b64:",
// as Home Assistant sends it) or hexadecimal digits, whose first byte is
// that of an infrared or radio packet.
bool looks_like_broadlink(std::string_view content);

// The one code of `content`, unnamed and without carrier (Broadlink codes
// give none): its durations in microseconds, rounded to whole ones. Radio
// codes and damaged packets are refused; a repeat count and bytes after the
// durations other than zeros are noted.
CodesRead read_broadlink(std::string_view content);

// `code` as one Broadlink packet in `text`, with a line end: repeat count 0,
// each duration rounded to the nearest unit (at least 1), closed by the
// space of 3333 units when the code ends on a mark. Refused when a duration
// is longer than 65535 units (2 s); a carrier the code gives is noted, as
// the devices send every code at their own (about 38 kHz).
CodesWritten write_broadlink(const NamedCode& code, BroadlinkText text);
