#pragma once

// Menu item 6: read a text sample file the user names, synthesize it, send it.
void play_text();
// The "-text" option: the same for `path` ("-": standard input), printing
// nothing but an error. False, its message on standard error, when the file
// could not be read, gave no carrier or the port could not be used.
bool play_text_file(const char* path);
