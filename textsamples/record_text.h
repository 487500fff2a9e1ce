#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The carrier written, in hertz, when the first burst of a recording gives
// none to measure: the most common frequency of consumer remote controls.
constexpr int32_t FALLBACK_CARRIER_HZ = 38000;

// Menu item 5: capture a signal, decode it and write a text sample file.
void record_text();

class TextWriter;

// Writes the three comment lines that open every text sample file: the
// program's line, its web address, and the date of the recording.
void write_text_sample_header(TextWriter& out, const std::tm& recorded);

// The date of the third header line, "Thu Mar 05 14:07:09 1998": 24
// characters, English names whatever the locale, the day with a leading zero.
std::string format_recording_date(const std::tm& when);
