#include "platform/interval_timer.h"

void IntervalTimer::write_control(uint8_t, double) {}
void IntervalTimer::write_count(uint8_t, double) {}
uint8_t IntervalTimer::read_count(double) { return 0; }
uint16_t IntervalTimer::count_at(double) const { return 0; }
