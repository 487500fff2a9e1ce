#include "signal_text.h"

#include <cstdlib>
#include <sstream>

#include "irtool/protocols/encoders.h"
#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/scancodes.h"
#include "irtool/render/report.h"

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

std::string made(const std::string& argument) {
    FrameFields fields;
    std::string why;
    if (!parse_frame_argument(argument, fields, why)) return "refused: " + why;
    return text_of(encode_frame(fields));
}

std::string identified(const std::string& text) {
    IrSignal signal;
    signal.durations_us = runs_of(text);
    std::string found;
    for (const IdentifiedFrame& frame : identify_frames(signal)) {
        if (!found.empty()) found += "; ";
        found += frame_summary(frame.fields);
        const std::string scancode = kernel_scancode_text(frame.fields);
        if (!scancode.empty()) found += ", scancode " + scancode;
    }
    return found.empty() ? "none" : found;
}
