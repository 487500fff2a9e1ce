// The recording date that text sample files written by the tests carry, so
// that golden files stay the same: Thu Mar 05 14:07:09 1998.
#pragma once

#include <ctime>

inline std::tm golden_date() {
    std::tm when{};
    when.tm_year = 98;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_wday = 4;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    return when;
}
