#include "platform/ppdev.h"

#include <cstdio>

bool start_ppdev(const PpdevConfig&) {
    std::fprintf(stderr, "quivox: QUIVOX_PLATFORM=ppdev is not available yet\n");
    return false;
}

void stop_ppdev() {}
