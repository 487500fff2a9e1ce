#include "irtool/formats/global_cache.h"

#include <vector>

#include "irtool/formats/text_fields.h"

namespace {

constexpr uint32_t MAX_PERIODS = 0xFFFF;
constexpr size_t MAX_PAIRS = 259;
constexpr uint32_t CLOSING_OFF_US = 100000;
constexpr uint32_t ASSUMED_HZ = 38000;

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (true) {
        const size_t comma = line.find(',', at);
        fields.push_back(
            trimmed(line.substr(at, comma == std::string_view::npos ? comma : comma - at)));
        if (comma == std::string_view::npos) return fields;
        at = comma + 1;
    }
}

bool starts_with_sendir(std::string_view text) {
    if (text.size() < 7 || text[6] != ',') return false;
    for (size_t i = 0; i < 6; ++i) {
        if ((text[i] | 0x20) != "sendir"[i]) return false;
    }
    return true;
}

bool is_connector(std::string_view field) {
    const size_t colon = field.find(':');
    uint32_t module = 0, port = 0;
    return colon != std::string_view::npos && parse_decimal(field.substr(0, colon), module) &&
           parse_decimal(field.substr(colon + 1), port);
}

}  // namespace

bool looks_like_global_cache(std::string_view content) {
    return starts_with_sendir(trimmed(content));
}

CodesRead read_global_cache(std::string_view content) {
    CodesRead result;
    const std::string_view text = trimmed(content);
    if (text.find('\n') != std::string_view::npos) {
        result.error = {2, "one sendir a file; this line is another"};
        return result;
    }
    if (!starts_with_sendir(text)) {
        result.error = {1, "expected 'sendir,' first"};
        return result;
    }
    const std::vector<std::string_view> fields = fields_of(text);
    if (fields.size() < 8) {
        result.error = {1,
                        "a sendir needs its connector, ID, frequency, repeat, offset and at "
                        "least one on and off; it has " +
                            std::to_string(fields.size()) + " fields"};
        return result;
    }
    uint32_t id = 0, hz = 0, repeat = 0, offset = 0;
    const struct {
        std::string_view field;
        uint32_t* value;
        const char* what;
    } numbers[] = {{fields[2], &id, "ID"},
                   {fields[3], &hz, "frequency"},
                   {fields[4], &repeat, "repeat"},
                   {fields[5], &offset, "offset"}};
    if (!is_connector(fields[1])) {
        result.error = {1, "the connector is MODULE:PORT, not '" + shown_text(fields[1]) + "'"};
        return result;
    }
    for (const auto& n : numbers) {
        if (!parse_decimal(n.field, *n.value)) {
            result.error = {1, std::string(n.what) + " needs a whole number, not '" +
                                   shown_text(n.field) + "'"};
            return result;
        }
    }
    const size_t count = fields.size() - 6;
    for (size_t i = 6; i < fields.size(); ++i) {
        if (!fields[i].empty() && fields[i][0] >= 'A' && fields[i][0] <= 'Z') {
            result.error = {1, "the compressed sendir (letters for pairs) is not read"};
            return result;
        }
    }
    if (hz == 0) {
        result.error = {1, "frequency 0: a sendir gives its carrier in hertz"};
        return result;
    }
    if (repeat == 0) {
        result.error = {1, "repeat 0: a sendir is sent at least once"};
        return result;
    }
    if (offset % 2 == 0 || offset >= count) {
        result.error = {1, "offset " + std::to_string(offset) +
                               " is no odd place of an on value among the " +
                               std::to_string(count) + " durations"};
        return result;
    }
    if (count % 2 != 0) {
        result.error = {1, "a sendir gives on and off in pairs; it has " + std::to_string(count) +
                               " durations"};
        return result;
    }
    NamedCode code;
    code.carrier_hz = hz;
    for (size_t i = 6; i < fields.size(); ++i) {
        uint32_t periods = 0;
        if (!parse_decimal(fields[i], periods) || periods == 0 || periods > MAX_PERIODS) {
            result.error = {1, "on and off need carrier periods from 1 to 65535, not '" +
                                   shown_text(fields[i]) + "'"};
            return result;
        }
        code.durations_us.push_back(
            static_cast<uint32_t>((uint64_t(periods) * 1000000 + hz / 2) / hz));
    }
    if (repeat > 1) {
        result.notes.push_back("sent " + std::to_string(repeat) + " times, again from duration " +
                               std::to_string(offset) + "; read once");
    }
    result.codes.push_back(std::move(code));
    result.ok = true;
    return result;
}

CodesWritten write_global_cache(const NamedCode& code) {
    CodesWritten written;
    uint32_t hz = code.carrier_hz;
    if (hz == 0) {
        hz = ASSUMED_HZ;
        written.notes.push_back("no carrier known; 38000 Hz written");
    }
    if (hz < GLOBAL_CACHE_MIN_HZ || hz > GLOBAL_CACHE_MAX_HZ) {
        written.why =
            "a carrier of " + std::to_string(hz) + " Hz is outside a sendir's 15000 to 500000";
        return written;
    }
    if (code.durations_us.empty()) {
        written.why = "a sendir needs durations";
        return written;
    }
    std::vector<uint32_t> d = code.durations_us;
    if (d.size() % 2 == 1) d.push_back(CLOSING_OFF_US);
    if (d.size() / 2 > MAX_PAIRS) {
        written.why = "the code has " + std::to_string(d.size() / 2) +
                      " on and off pairs; a sendir holds at most 259";
        return written;
    }
    written.text = "sendir,1:1,1," + std::to_string(hz) + ",1,1";
    for (uint32_t us : d) {
        uint64_t periods = (uint64_t(us) * hz + 500000) / 1000000;
        if (periods == 0) periods = 1;
        if (periods > MAX_PERIODS) {
            written.why = "a duration of " + std::to_string(us) +
                          " us is more than 65535 periods of " + std::to_string(hz) + " Hz";
            return written;
        }
        written.text += "," + std::to_string(periods);
    }
    written.text += "\n";
    written.ok = true;
    return written;
}
