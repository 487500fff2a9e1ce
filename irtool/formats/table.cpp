// The table of formats: the only list of them. A new format is one file in
// this folder that defines its row, the row's declaration here and its place
// in the table.
#include <algorithm>

#include "irtool/formats/format.h"

extern const SignalFormat TEXT_SAMPLE_FORMAT;
extern const SignalFormat CAPTURE_FORMAT;
extern const SignalFormat PRONTO_FORMAT;
extern const SignalFormat MODE2_FORMAT;
extern const SignalFormat LIRCD_FORMAT;
extern const SignalFormat LIRCD_RAW_FORMAT;
extern const SignalFormat IR_CTL_FORMAT;
extern const SignalFormat MODE2_COLUMNS_FORMAT;
extern const SignalFormat FLIPPER_FORMAT;
extern const SignalFormat BROADLINK_FORMAT;
extern const SignalFormat BROADLINK_HEX_FORMAT;
extern const SignalFormat GLOBAL_CACHE_FORMAT;
extern const SignalFormat KEYMAP_FORMAT;

const std::vector<const SignalFormat*>& format_table() {
    static const std::vector<const SignalFormat*> table{
        &TEXT_SAMPLE_FORMAT, &CAPTURE_FORMAT,       &PRONTO_FORMAT,    &MODE2_FORMAT,
        &LIRCD_FORMAT,       &LIRCD_RAW_FORMAT,     &IR_CTL_FORMAT,    &MODE2_COLUMNS_FORMAT,
        &FLIPPER_FORMAT,     &BROADLINK_FORMAT,     &BROADLINK_HEX_FORMAT, &GLOBAL_CACHE_FORMAT,
        &KEYMAP_FORMAT,
    };
    return table;
}

const SignalFormat* format_named(std::string_view name) {
    for (const SignalFormat* format : format_table()) {
        if (name == format->name) return format;
    }
    return nullptr;
}

std::string short_title(const SignalFormat& format) {
    std::string title = format.title;
    const std::string file = " file";
    if (title.size() > file.size() &&
        title.compare(title.size() - file.size(), file.size(), file) == 0) {
        title.resize(title.size() - file.size());
    }
    return title;
}

const SignalFormat* recognise_exchange_format(std::string_view text) {
    static const std::vector<const SignalFormat*> by_rank = [] {
        std::vector<const SignalFormat*> formats;
        for (const SignalFormat* format : format_table()) {
            if (format->recognise != nullptr) formats.push_back(format);
        }
        std::stable_sort(
            formats.begin(), formats.end(),
            [](const SignalFormat* a, const SignalFormat* b) { return a->rank < b->rank; });
        return formats;
    }();
    for (const SignalFormat* format : by_rank) {
        if (format->recognise(text)) return format;
    }
    return nullptr;
}

ReadResult read_signal(std::string_view content, const SignalFormat& format,
                       const std::string& code_name) {
    ReadResult result;
    ReadRequest request;
    request.code = code_name;
    IrError error;
    result.ok = format.read(content, request, result, error);
    if (result.ok) {
        result.format = &format;
    } else {
        result.line = error.line;
        result.error = error.what;
    }
    return result;
}

bool write_signal(const IrSignal& signal, const SignalFormat& format, const WriteOptions& options,
                  std::FILE* out, std::string& why) {
    if (format.write == nullptr) {
        why = std::string(format.title) + "s are not written";
        return false;
    }
    return format.write(signal, options, out, why);
}
