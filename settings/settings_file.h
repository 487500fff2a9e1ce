// The settings file "QUIVOX.INI": the CPU speed and the selected port.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* SETTINGS_FILE_NAME = "QUIVOX.INI";
// Only this much of the file is read, far more than its two lines need.
constexpr size_t SETTINGS_FILE_MAX_BYTES = 65536;

// Sets the defaults, then reads `file_name`; reports nothing.
void load_settings(const char* file_name, int32_t& speed, int16_t& port);
// Writes cpu_speed and lpt_port to "QUIVOX.INI"; reports nothing.
void save_settings();
