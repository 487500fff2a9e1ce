#include "irtool/render/report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "irtool/protocols/scancodes.h"
#include "irtool/render/escaping.h"

namespace {

std::string milliseconds(uint64_t us) {
    return printed("%" PRIu64 ".%03" PRIu64 " ms", us / 1000, us % 1000);
}

// "1 mark", "2 marks".
std::string counted(uint32_t n, const char* noun) {
    return printed("%" PRIu32 " %s%s", n, noun, n == 1 ? "" : "s");
}

// {"protocol":"NEC1","parameters":{"D":4,"S":251,"F":8}}
std::string reading_json(const ProtocolReading& reading) {
    std::string j = "{\"protocol\":" + json_string(reading.name()) + ",\"parameters\":{";
    for (size_t i = 0; i < reading.parameters.size(); ++i) {
        j += (i == 0 ? "" : ",") + json_string(reading.parameters[i].name) +
             printed(":%" PRId64, reading.parameters[i].value);
    }
    return j + "}}";
}

}  // namespace

std::string format_info(const std::string& path, const LoadedSignal& loaded,
                        const std::vector<IdentifiedFrame>& frames, bool all) {
    std::string text = path + ": " + loaded.format->title;
    const CaptureFacts* capture = loaded.capture ? &*loaded.capture : nullptr;
    if (capture != nullptr) {
        text += printed(", %zu bytes decoded at speed %" PRId32 " (%.6f samples/us)",
                        capture->samples.size(), capture->rate.speed, double(capture->rate.per_us));
    }
    text += "\n";
    const int64_t carrier = stated_carrier(loaded);
    if (capture != nullptr && capture->decoder == CaptureDecoder::precise) {
        text +=
            printed("  carrier   %" PRId64 " Hz, duty cycle %.1f %%, measured over %s\n", carrier,
                    loaded.duty_cycle * 100.0, counted(capture->measured_marks, "mark").c_str());
    } else if (capture != nullptr) {
        text += printed("  carrier   %" PRId64 " Hz, estimated from a first burst of %u bytes\n",
                        carrier, unsigned(capture->preamble));
    } else if (loaded.has_carrier) {
        text += printed("  carrier   %" PRId64 " Hz\n", carrier);
    } else {
        text += "  carrier   none: no CARRIER line with a number\n";
    }
    const SignalStats stats = signal_stats(loaded.signal);
    if (stats.marks == 0) {
        text += "  runs      none\n";
    } else {
        text +=
            printed("  runs      %s, %s, %" PRIu64 " us (%s) in all\n",
                    counted(stats.marks, "mark").c_str(), counted(stats.spaces, "space").c_str(),
                    stats.total_us, milliseconds(stats.total_us).c_str());
        text += printed("  marks     %" PRIu32 " to %" PRIu32 " us\n", stats.shortest_mark_us,
                        stats.longest_mark_us);
        if (stats.spaces > 0) {
            text += printed("  spaces    %" PRIu32 " to %" PRIu32 " us\n", stats.shortest_space_us,
                            stats.longest_space_us);
        }
    }
    if (loaded.lead_in_us > 0) {
        text += printed("  lead-in   %" PRIu64 " us of dark before the first mark, not counted\n",
                        loaded.lead_in_us);
    }
    for (const std::string& note : shown_notes(loaded)) text += "  note      " + note + "\n";
    if (frames.empty()) {
        text += "  frames    none identified\n";
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const IdentifiedFrame& f = frames[i];
        const std::string reading = f.reading.text();
        text += printed("  frame %-3zu %s at %s", i + 1, f.shown.summary.c_str(),
                        milliseconds(f.start_us).c_str());
        if (f.has_scancode) text += ", scancode " + kernel_scancode_text(f.scancode);
        if (f.shown.summary != reading) text += ", irp " + reading;
        text += "\n";
        const bool first_of_reading = i == 0 || frames[i - 1].reading_number != f.reading_number;
        if (!all || !first_of_reading) continue;
        for (const ProtocolReading& other : f.alternatives) {
            text += "            also " + other.text() + "\n";
        }
    }
    return text;
}

std::string format_info_json(const std::string& path, const LoadedSignal& loaded,
                             const std::vector<IdentifiedFrame>& frames, const std::string* code) {
    const SignalStats stats = signal_stats(loaded.signal);
    std::string j = "{\"file\":" + json_string(path);
    if (code != nullptr) j += ",\"code\":" + json_string(*code);
    j += std::string(",\"kind\":\"") + loaded.format->name + "\"";
    j +=
        ",\"carrier_hz\":" + (loaded.has_carrier ? std::to_string(stated_carrier(loaded)) : "null");
    if (loaded.capture) {
        const CaptureFacts& capture = *loaded.capture;
        j += printed(",\"speed\":%" PRId32
                     ",\"bytes\":%zu,\"preamble_bytes\":%u,\"lead_in_us\":%" PRIu64,
                     capture.rate.speed, capture.samples.size(), unsigned(capture.preamble),
                     loaded.lead_in_us);
        const bool precise = capture.decoder == CaptureDecoder::precise;
        j += std::string(",\"decoder\":\"") + (precise ? "precise" : "quivox") + "\"";
        j += precise ? printed(",\"duty_cycle\":%.3f", loaded.duty_cycle)
                     : std::string(",\"duty_cycle\":null");
    }
    auto optional = [](bool present, uint32_t value) {
        return present ? std::to_string(value) : std::string("null");
    };
    j += printed(",\"marks\":%" PRIu32 ",\"spaces\":%" PRIu32 ",\"duration_us\":%" PRIu64,
                 stats.marks, stats.spaces, stats.total_us);
    j += ",\"shortest_mark_us\":" + optional(stats.marks > 0, stats.shortest_mark_us);
    j += ",\"longest_mark_us\":" + optional(stats.marks > 0, stats.longest_mark_us);
    j += ",\"shortest_space_us\":" + optional(stats.spaces > 0, stats.shortest_space_us);
    j += ",\"longest_space_us\":" + optional(stats.spaces > 0, stats.longest_space_us);
    j += ",\"frames\":[";
    for (size_t i = 0; i < frames.size(); ++i) {
        const IdentifiedFrame& frame = frames[i];
        if (i > 0) j += ",";
        j += "{\"protocol\":" + json_string(frame.shown.title);
        j += ",\"variant\":" +
             (frame.shown.variant.empty() ? std::string("null") : json_string(frame.shown.variant));
        j += printed(",\"start_us\":%" PRIu64 ",\"end_us\":%" PRIu64, frame.start_us, frame.end_us);
        for (const FieldValue& field : frame.shown.fields) {
            j += "," + json_string(field.name) + printed(":%" PRIu64, field.value);
        }
        j += ",\"scancode\":" +
             (frame.has_scancode ? json_string(kernel_scancode_text(frame.scancode)) : "null");
        j += ",\"irp\":" + reading_json(frame.reading) + ",\"alternatives\":[";
        for (size_t k = 0; k < frame.alternatives.size(); ++k) {
            j += (k == 0 ? "" : ",") + reading_json(frame.alternatives[k]);
        }
        j += "]}";
    }
    j += "],\"notes\":[";
    const std::vector<std::string> notes = shown_notes(loaded);
    for (size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) j += ",";
        j += json_string(notes[i]);
    }
    return j + "]}\n";
}
