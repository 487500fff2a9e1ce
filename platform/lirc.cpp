#include "platform/lirc.h"

#include "platform/lirc_device.h"

namespace {

const SimulatedPeripheral lirc_peripheral = {lirc::claim, lirc::receive, lirc::send};

}  // namespace

bool start_lirc(const LircConfig& config, const SimulatedPcConfig& simulated) {
    return start_lirc_with(config, simulated, kernel_lirc_system());
}

bool start_lirc_with(const LircConfig& config, const SimulatedPcConfig& simulated,
                     const LircSystem& system) {
    stop_lirc();
    lirc::Device& device = lirc::device;
    device.system = system;
    device.config = config;
    device.carrier_said = lirc::CarrierSource::unsaid;
    if (!start_simulated_pc(simulated, &lirc_peripheral)) return false;
    device.running = true;
    return true;
}

void stop_lirc() {
    if (!lirc::device.running) return;
    lirc::device.running = false;
    stop_simulated_pc();
    lirc::close_device();
}
