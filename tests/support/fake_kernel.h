// A few of the kernel's answers changed for an end-to-end test, by a library
// preloaded into the built program (LD_PRELOAD): what the machine that runs
// the tests cannot give, or not at a known moment. The program itself runs
// as built; only these calls of its own answer otherwise:
//
//   FAKE_LIRC_DEVICE=PATH     opening PATH gives a LIRC device that can
//                             receive (LIRC_MODE_MODE2) and send
//                             (LIRC_MODE_PULSE), never hears anything, and
//                             takes as long to send as the durations last
//   FAKE_LIRC_WRITE=ERRNO[:N] its writes fail with ERRNO (a number), only the
//                             first N of them when N is given
//   FAKE_LIRC_LOG=FILE        each of its writes appends "refused ERRNO" or
//                             "sent N" (durations) to FILE
//   FAKE_FSYNC_SIGNAL=N       an fsync(2) of the program raises signal N as it
//                             returns
#pragma once

#include <string>
#include <utility>
#include <vector>

// The variables that preload the library, to put in a run's environment
// with those above.
std::vector<std::pair<std::string, std::string>> fake_kernel_environment();
