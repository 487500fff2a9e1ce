// Files the user names, and the start that both recording flows share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens `path` as fopen does with "rb" or "wb" (text files too: the text
// reader and writer do their own line ends), but never waits: only a regular
// file is read, since a FIFO holds the open or the reads until another
// program comes and a device such as /dev/zero never ends; a regular file or
// a device (/dev/null, or /dev/full, which fails every write) is written,
// never a FIFO, a socket or a directory. nullptr when it cannot be opened.
std::FILE* open_user_file(const char* path, bool for_writing);

// A capture length as the flows show it: bytes of 8 samples times 8, a
// 32-bit value.
long length_in_bits(uint16_t bytes);

// The start of a recording: the instructions, the capture into
// sample_buffer, its length, and `prompt` for the name of the file to save
// to. False when the flow ends here, its message printed: no signal, no
// port, or the end of input before a name.
bool capture_for_saving(const char* prompt, uint16_t& length, std::string& name);
