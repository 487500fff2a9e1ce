// What both recording flows share: the capture before a file is named, and
// lengths as the flows show them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A capture length as the flows show it: bytes of 8 samples times 8, a
// 32-bit value.
long length_in_bits(uint16_t bytes);

// The start of a recording: the instructions, the capture into
// sample_buffer, its length, and `prompt` for the name of the file to save
// to. False when the flow ends here, its message printed: no signal, no
// port, or the end of input before a name.
bool capture_for_saving(const char* prompt, uint16_t& length, std::string& name);

// Opens the file a command-line option names, by the rules of
// open_for_reading; "-" is standard input (a file of that name is "./-").
// nullptr when it cannot be read.
std::FILE* open_option_file(const char* path);
