// Pronto Hex: learned codes (type 0000), words of four hexadecimal digits
// that count carrier periods.
#pragma once

#include <cstdint>

// The space that closes a Pronto once-sequence whose signal ends on a mark,
// in microseconds (capped at 0xFFFF carrier periods).
constexpr uint32_t PRONTO_CLOSING_SPACE_US = 100000;
// Pronto's unit of the frequency word: microseconds per word step.
constexpr long double PRONTO_CLOCK_US = 0.241246L;

// The Pronto frequency word of `carrier_hz`: round(1,000,000 / (carrier x
// 0.241246)); 0 when it falls outside 1 to 0xFFFF.
uint16_t pronto_frequency_word(uint32_t carrier_hz);
// The carrier of a frequency word, rounded to whole hertz.
uint32_t pronto_carrier_hz(uint16_t word);
