// The settings file "QUIVOX.INI": the CPU speed and the selected port.
#pragma once

#include <cstdint>

constexpr const char* SETTINGS_FILE_NAME = "QUIVOX.INI";

// Sets the defaults, then reads `file_name`; reports nothing.
void load_settings(const char* file_name, int32_t& speed, int16_t& port);
// Writes cpu_speed and lpt_port to "QUIVOX.INI"; reports nothing.
void save_settings();
