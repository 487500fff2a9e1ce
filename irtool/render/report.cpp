#include "irtool/render/report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "irtool/protocols/scancodes.h"
#include "irtool/render/escaping.h"

namespace {

std::string field_text(const FieldValue& field) {
    if (field.hex_digits == 0) return printed("%s %" PRIu32, field.name, field.value);
    return printed("%s 0x%0*" PRIX32, field.name, field.hex_digits, field.value);
}

std::string milliseconds(uint64_t us) {
    return printed("%" PRIu64 ".%03" PRIu64 " ms", us / 1000, us % 1000);
}

// "1 mark", "2 marks".
std::string counted(uint32_t n, const char* noun) {
    return printed("%" PRIu32 " %s%s", n, noun, n == 1 ? "" : "s");
}

}  // namespace

std::string frame_summary(const FrameFields& fields) {
    std::string text = protocol_name(fields);
    const std::string variant = variant_name(fields);
    if (variant != "standard") text += " " + variant;
    const std::vector<FieldValue> values = frame_field_values(fields);
    for (size_t i = 0; i < values.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += field_text(values[i]);
    }
    return text;
}

std::string format_info(const std::string& path, const LoadedSignal& loaded,
                        const std::vector<IdentifiedFrame>& frames) {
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
    for (const std::string& note : loaded.notes) text += "  note      " + note + "\n";
    if (frames.empty()) {
        text += "  frames    none identified\n";
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string scancode = kernel_scancode_text(frames[i].fields);
        text +=
            printed("  frame %-3zu %s at %s%s%s\n", i + 1, frame_summary(frames[i].fields).c_str(),
                    milliseconds(frames[i].start_us).c_str(), scancode.empty() ? "" : ", scancode ",
                    scancode.c_str());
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
        j += "{\"protocol\":" + json_string(protocol_name(frame.fields));
        j += ",\"variant\":" + json_string(variant_name(frame.fields));
        j += printed(",\"start_us\":%" PRIu64 ",\"end_us\":%" PRIu64, frame.start_us, frame.end_us);
        for (const FieldValue& field : frame_field_values(frame.fields)) {
            j += printed(",\"%s\":%" PRIu32, field.name, field.value);
        }
        const std::string scancode = kernel_scancode_text(frame.fields);
        j += ",\"scancode\":" + (scancode.empty() ? "null" : json_string(scancode));
        j += "}";
    }
    j += "],\"notes\":[";
    for (size_t i = 0; i < loaded.notes.size(); ++i) {
        if (i > 0) j += ",";
        j += json_string(loaded.notes[i]);
    }
    return j + "]}\n";
}
