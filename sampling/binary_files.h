// Binary sample files: the raw bytes of sample_buffer, no header.
#pragma once

// Menu item 3: capture a signal and save it to a file the user names.
void record_binary();
// Menu item 4: load a file the user names and send it.
void play_binary();
// The "-binary" option: load `path` ("-": standard input) and send it;
// prints nothing on success. False, its message on standard error, when the
// file could not be read or the port could not be used.
bool play_binary_file(const char* path);

// Printed by a recording flow whose file could not be written whole.
extern const char* const WRITE_FAILED_MESSAGE;
