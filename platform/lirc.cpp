#include "platform/lirc.h"

#include "platform/lirc_device.h"
#include "platform/signals.h"

namespace {

// A signal that ends the program puts a raised receive timeout back first.
const SignalCleanup lirc_cleanup = {lirc::put_receive_timeout_back, nullptr, nullptr};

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
    // A flow whose claim failed names the device, not a parallel port.
    device.flow_name = "the IR device " + config.device;
    const SimulatedPeripheral peripheral = {lirc::claim, lirc::receive, lirc::send,
                                            device.flow_name.c_str()};
    if (!start_simulated_pc(simulated, &peripheral)) return false;
    add_signal_cleanup(&lirc_cleanup);
    device.running = true;
    return true;
}

void stop_lirc() {
    if (!lirc::device.running) return;
    lirc::device.running = false;
    stop_simulated_pc();
    {
        SignalsHeld held;
        lirc::close_device();
    }
    remove_signal_cleanup(&lirc_cleanup);
}
