#include "signal_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/protocol_database.h"

IrSignal nec_as_lirc_times_it() {
    IrSignal signal;
    signal.carrier_hz = 38000;
    signal.durations_us = runs_of(
        "+9000 -4500 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 +560 "
        "-560 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -1690 +560 -1690 +560 "
        "-1690 +560 -560 +560 -560 +560 -560 +560 -1690 +560 -560 +560 -560 +560 -560 +560 -560 "
        "+560 -1690 +560 -1690 +560 -1690 +560 -560 +560 -1690 +560 -1690 +560 -1690 +560 -1690 "
        "+560");
    return signal;
}

std::vector<uint32_t> runs_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint32_t> runs;
    std::string word;
    while (in >> word)
        runs.push_back(static_cast<uint32_t>(std::strtoul(word.c_str() + 1, nullptr, 10)));
    return runs;
}

std::string text_of(const std::vector<uint32_t>& runs) {
    std::string text;
    for (size_t i = 0; i < runs.size(); ++i) {
        text += (i == 0 ? "" : " ") + std::string(i % 2 == 0 ? "+" : "-") + std::to_string(runs[i]);
    }
    return text;
}

namespace {

bool make(const std::string& argument, int repeats, IrSignal& signal, std::string& why) {
    std::istringstream in(argument);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    FrameRequest request;
    return !words.empty() && parse_frame_arguments(protocol_database(), words, request, why) &&
           render_press(request, repeats, signal, why);
}

}  // namespace

IrSignal made_signal(const std::string& argument, int repeats) {
    IrSignal signal;
    std::string why;
    if (!make(argument, repeats, signal, why)) {
        ADD_FAILURE() << "make " << argument << ": " << why;
        return IrSignal{};
    }
    return signal;
}

std::string made(const std::string& argument, int repeats) {
    IrSignal signal;
    std::string why;
    if (!make(argument, repeats, signal, why)) return "refused: " + why;
    return text_of(signal.durations_us);
}

IrSignal presses(const std::vector<std::string>& arguments) {
    IrSignal all;
    for (const std::string& argument : arguments) {
        const IrSignal one = made_signal(argument);
        if (all.durations_us.empty()) {
            all.carrier_hz = one.carrier_hz;
        } else {
            all.durations_us.push_back(100000);
            if (one.carrier_hz != all.carrier_hz) all.carrier_hz = 0;
        }
        all.durations_us.insert(all.durations_us.end(), one.durations_us.begin(),
                                one.durations_us.end());
    }
    return all;
}

std::string identified(const IrSignal& signal) {
    std::string found;
    for (const IdentifiedFrame& frame : identify_frames(signal, false)) {
        if (!found.empty()) found += "; ";
        found += frame.shown.summary;
        if (frame.has_scancode) found += ", scancode " + kernel_scancode_text(frame.scancode);
    }
    return found.empty() ? "none" : found;
}

std::string identified(const std::string& text) {
    IrSignal signal;
    signal.durations_us = runs_of(text);
    return identified(signal);
}

std::string readings(const IrSignal& signal) {
    std::string found;
    size_t last = SIZE_MAX;
    for (const IdentifiedFrame& frame : identify_frames(signal, false)) {
        if (frame.reading_number == last) continue;
        last = frame.reading_number;
        found += (found.empty() ? "" : "; ") + frame.reading.text();
    }
    return found.empty() ? "none" : found;
}
