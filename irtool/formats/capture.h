// quivox's binary sample file: the raw samples of a capture, decoded with
// every carrier cycle they hold (irtool/formats/precise_decoder.h) or
// exactly as quivox's text recording decodes them.
#pragma once

#include <cstdint>
#include <string>

#include "irtool/formats/format.h"

extern const SignalFormat CAPTURE_FORMAT;

// Decodes `length` sample bytes at `rate`. CaptureDecoder::quivox: as a
// text recording does, the first burst, its carrier, then the marks and
// spaces. CaptureDecoder::precise: with decode_capture_precisely, falling
// back to the text recording's decoding, with a note, when no mark is like
// a carrier; its marks shorter than two carrier periods get a note too.
// False, with `why`, when no sample is lit or there is no burst to estimate
// a carrier from.
bool decode_capture(const uint8_t* samples, uint16_t length, const SampleRate& rate,
                    LoadedSignal& out, std::string& why,
                    CaptureDecoder decoder = CaptureDecoder::precise);
