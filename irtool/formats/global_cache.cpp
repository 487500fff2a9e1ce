#include "irtool/formats/global_cache.h"

#include <vector>

#include "irtool/formats/exchange_text.h"

namespace {

constexpr uint32_t MAX_PERIODS = 0xFFFF;
constexpr size_t MAX_PAIRS = 259;
constexpr uint32_t CLOSING_OFF_US = 100000;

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
    return colon != std::string_view::npos && parse_count(field.substr(0, colon), module) &&
           parse_count(field.substr(colon + 1), port);
}

}  // namespace

bool looks_like_global_cache(std::string_view content) {
    return starts_with_sendir(trimmed(content));
}

namespace {

bool read_global_cache(std::string_view content, const ReadRequest&, LoadedSignal& out,
                       IrError& error) {
    const std::string_view text = trimmed(content);
    if (text.find('\n') != std::string_view::npos) {
        return fail(error, 2, "one sendir a file; this line is another");
    }
    if (!starts_with_sendir(text)) {
        return fail(error, 1, "expected 'sendir,' first");
    }
    const std::vector<std::string_view> fields = fields_of(text);
    if (fields.size() < 8) {
        return fail(error, 1, "a sendir needs its connector, ID, frequency, repeat, offset and at "
                        "least one on and off; it has " +
                            std::to_string(fields.size()) + " fields");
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
        return fail(error, 1, "the connector is MODULE:PORT, not '" + escape_controls(fields[1]) + "'");
    }
    for (const auto& n : numbers) {
        if (!parse_count(n.field, *n.value)) {
            return fail(error, 1, std::string(n.what) + " needs a whole number, not '" +
                                   escape_controls(n.field) + "'");
        }
    }
    const size_t count = fields.size() - 6;
    for (size_t i = 6; i < fields.size(); ++i) {
        if (!fields[i].empty() && fields[i][0] >= 'A' && fields[i][0] <= 'Z') {
            return fail(error, 1, "the compressed sendir (letters for pairs) is not read");
        }
    }
    if (hz == 0) {
        return fail(error, 1, "frequency 0: a sendir gives its carrier in hertz");
    }
    if (repeat == 0) {
        return fail(error, 1, "repeat 0: a sendir is sent at least once");
    }
    if (offset % 2 == 0 || offset >= count) {
        return fail(error, 1, "offset " + std::to_string(offset) +
                               " is no odd place of an on value among the " +
                               std::to_string(count) + " durations");
    }
    if (count % 2 != 0) {
        return fail(error, 1, "a sendir gives on and off in pairs; it has " + std::to_string(count) +
                               " durations");
    }
    out.signal.carrier_hz = hz;
    out.has_carrier = true;
    RunBuilder runs;
    for (size_t i = 6; i < fields.size(); ++i) {
        uint32_t periods = 0;
        if (!parse_count(fields[i], periods) || periods == 0 || periods > MAX_PERIODS) {
            return fail(error, 1, "on and off need carrier periods from 1 to 65535, not '" +
                                   escape_controls(fields[i]) + "'");
        }
        runs.add(i % 2 == 0 ? 1 : 0,
                 static_cast<uint32_t>((uint64_t(periods) * 1000000 + hz / 2) / hz));
    }
    if (repeat > 1) {
        out.notes.push_back("sent " + std::to_string(repeat) + " times, again from duration " +
                            std::to_string(offset) + "; read once");
    }
    return runs.finish(out, error);
}

bool write_global_cache(const IrSignal& signal, const WriteOptions&, std::FILE* out,
                        std::string& why) {
    const uint32_t hz = signal.carrier_hz;
    if (hz < GLOBAL_CACHE_MIN_HZ || hz > GLOBAL_CACHE_MAX_HZ) {
        why = "a carrier of " + std::to_string(hz) + " Hz is outside a sendir's 15000 to 500000";
        return false;
    }
    if (signal.durations_us.empty()) {
        why = "a sendir needs durations";
        return false;
    }
    std::vector<uint32_t> d = signal.durations_us;
    if (d.size() % 2 == 1) d.push_back(CLOSING_OFF_US);
    if (d.size() / 2 > MAX_PAIRS) {
        why = "the code has " + std::to_string(d.size() / 2) +
              " on and off pairs; a sendir holds at most 259";
        return false;
    }
    std::string text = "sendir,1:1,1," + std::to_string(hz) + ",1,1";
    for (uint32_t us : d) {
        uint64_t periods = (uint64_t(us) * hz + 500000) / 1000000;
        if (periods == 0) periods = 1;
        if (periods > MAX_PERIODS) {
            why = "a duration of " + std::to_string(us) + " us is more than 65535 periods of " +
                  std::to_string(hz) + " Hz";
            return false;
        }
        text += "," + std::to_string(periods);
    }
    text += "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

}  // namespace

extern const SignalFormat GLOBAL_CACHE_FORMAT = {
    "sendir",                                   // name
    "Global Cache sendir command",              // title
    "Global Cache's sendir commands (iTach)",   // help
    "sendir",                                   // extension
    looks_like_global_cache,
    16,  // rank: a first word "sendir," is no other format's
    read_global_cache,
    write_global_cache,
    nullptr,  // remote
    nullptr,  // read_remote
    true,     // assumes_carrier
};
