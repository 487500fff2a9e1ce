// The console dialogue: formatted reads from standard input, each consuming
// only what it converts, with the prompt flushed before every read.
#pragma once

#include <cstdint>
#include <string>

// Reads one whitespace-delimited word of any length, leaving the white space
// after it unread. Returns false, with `word` empty, at the end of input.
bool read_word(std::string& word);

// Reads one decimal number: white space (empty lines too) is skipped, an
// optional sign and the digits are taken, and the first other character is
// left unread. Values beyond 64 bits saturate. Returns false, leaving `value`
// unchanged, when no digits were found; `at_end` then tells whether standard
// input has ended.
bool read_number(int64_t& value, bool& at_end);

// Reads one character, whatever it is; EOF at the end of input.
int read_char();

// Flushes standard output so that a prompt shows before the program waits.
void flush_console();
