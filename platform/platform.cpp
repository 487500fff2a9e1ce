#include "platform/platform.h"

namespace {

// Before a backend starts the ports answer nothing and masking does nothing.
uint8_t no_read(uint16_t) { return 0xFF; }
void no_write(uint16_t, uint8_t) {}
void no_op() {}
bool no_claim(uint16_t, PortUse) { return true; }

}  // namespace

PlatformOps PlatformTable::installed_ = {no_read, no_write, no_op, no_op, no_claim};

// Declared for its callers in platform/backend_table.h.
void install_platform_ops(const PlatformOps& ops) { PlatformTable::installed_ = ops; }
