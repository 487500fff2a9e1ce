#include "irtool/formats/loaded_signal.h"

#include "sampling/calibration.h"

SampleRate::SampleRate(int32_t speed)
    : speed(speed), per_us(samples_per_usec(static_cast<uint32_t>(speed))) {}

int64_t stated_carrier(const LoadedSignal& loaded) {
    return loaded.signal.carrier_hz != 0 ? int64_t{loaded.signal.carrier_hz}
                                         : int64_t{loaded.unusable_carrier};
}

std::vector<std::string> shown_notes(const LoadedSignal& loaded) {
    std::vector<std::string> shown;
    for (const LineNote& note : loaded.line_notes) {
        shown.push_back("line " + std::to_string(note.line) + " " + note.what);
    }
    shown.insert(shown.end(), loaded.notes.begin(), loaded.notes.end());
    return shown;
}

void assume_carrier(LoadedSignal& loaded) {
    if (loaded.signal.carrier_hz != 0) return;
    const std::string assumed = std::to_string(ASSUMED_CARRIER_HZ) + " Hz assumed";
    loaded.notes.push_back(loaded.has_carrier
                               ? "carrier " + std::to_string(stated_carrier(loaded)) +
                                     " Hz unusable: " + assumed
                               : "no carrier given: " + assumed);
    loaded.signal.carrier_hz = ASSUMED_CARRIER_HZ;
    loaded.has_carrier = true;
    loaded.carrier_assumed = true;
    loaded.unusable_carrier = 0;
}
