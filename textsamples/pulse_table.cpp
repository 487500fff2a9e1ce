#include "textsamples/pulse_table.h"

void read_pulse_table(std::FILE*, PulseTable&) {}
