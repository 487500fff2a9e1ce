// The menu exactly as the program prints it, for tests that compare whole
// sessions.
#pragma once

#include <string>

inline std::string menu_screen(long speed, const char* port) {
    return "Menu\n\n"
           "1. Determine CPU Speed (under DOS ONLY!)\n"
           "   (Current speed = " +
           std::to_string(speed) +
           ")\n"
           "2. Toggle Parallel Port:  Current=" +
           port +
           "\n\n"
           "3. Record Binary IR Sample\n"
           "4. Playback Binary IR Sample\n\n"
           "5. Record Textual IR Sample\n"
           "6. Playback Textual IR Sample\n\n"
           "7. Exit\n\n"
           "Choice: ";
}

// `count` menus in a row, as choices that do nothing print them.
inline std::string menu_screens(int count, long speed, const char* port) {
    std::string screens;
    for (int i = 0; i < count; ++i) screens += menu_screen(speed, port);
    return screens;
}
