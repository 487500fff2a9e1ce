#include "platform/platform.h"

namespace {
uint8_t no_read(uint16_t) { return 0xFF; }
void no_write(uint16_t, uint8_t) {}
void no_op() {}
bool no_claim(uint16_t) { return true; }
}  // namespace

PlatformOps platform_ops = {no_read, no_write, no_op, no_op, no_claim};

bool platform_start(EnvironmentLookup, RemoteFileReader) { return true; }
void platform_stop() {}
