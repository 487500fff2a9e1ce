/*
 * Brings up one of three backends, chosen by the environment, and shuts it down again. A single
 * file-wide state records which backend is up; a start sets it only after that backend's own start
 * succeeded, and a stop reads it to pick the matching shutdown. Starting stops whatever ran
 * before, so at most one is recorded at a time.
 */
#include "platform/startup.h"

#include <cstdlib>

#include "platform/lirc.h"
#include "platform/ppdev.h"
#include "platform/simulated_pc.h"

namespace {

enum class Running { none, simulated_pc, ppdev, lirc };
Running running = Running::none;
bool stop_registered = false;

}  // namespace

bool platform_start(EnvironmentLookup lookup, RemoteFileReader read_remote) {
    platform_stop();
    PlatformEnvironment environment;
    if (!read_platform_environment(lookup, read_remote, environment)) return false;
    if (environment.backend == PlatformBackend::ppdev) {
        if (!start_ppdev(environment.ppdev)) return false;
        running = Running::ppdev;
    } else if (environment.backend == PlatformBackend::lirc) {
        if (!start_lirc(environment.lirc, environment.simulated_pc)) return false;
        running = Running::lirc;
    } else {
        if (!start_simulated_pc(environment.simulated_pc)) return false;
        running = Running::simulated_pc;
    }
    // The trace and emitter files are complete, and ports released, however
    // the program ends short of an abort: by returning from main or by exit().
    if (!stop_registered) {
        stop_registered = true;
        // Handlers registered with atexit add up, so the flag keeps repeated starts from queueing
        // this one again.
        std::atexit(platform_stop);
    }
    return true;
}

void platform_stop() {
    const Running was = running;
    // Cleared before the shutdown call, so a second stop, such as the one at exit, finds none and
    // does nothing.
    running = Running::none;
    switch (was) {
        case Running::simulated_pc: stop_simulated_pc(); break;
        case Running::ppdev: stop_ppdev(); break;
        case Running::lirc: stop_lirc(); break;
        case Running::none: break;
    }
}
