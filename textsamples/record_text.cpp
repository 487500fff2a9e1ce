#include "textsamples/record_text.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/host_files.h"
#include "sampling/binary_files.h"
#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/sample_buffer.h"
#include "sampling/user_files.h"
#include "textsamples/decoder.h"
#include "textsamples/text_file.h"

namespace {

// The web address on the second header line.
const char* const WEB_ADDRESS = "https://quivox.example.org/";

}  // namespace

std::string format_recording_date(const std::tm& when) {
    static const char* const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int weekday = when.tm_wday >= 0 && when.tm_wday < 7 ? when.tm_wday : 0;
    const int month = when.tm_mon >= 0 && when.tm_mon < 12 ? when.tm_mon : 0;
    const int year = when.tm_year + 1900;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %02d%02d", WEEKDAYS[weekday],
                  MONTHS[month], when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, year / 100,
                  year % 100);
    return text;
}

void write_text_sample_header(TextWriter& out, const std::tm& recorded) {
    out.print("# QUIVOX by Velmarck\n");
    out.print("# %s\n", WEB_ADDRESS);
    out.print("# Sample recorded on: %s\n", format_recording_date(recorded).c_str());
}

namespace {

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm when{};
    if (localtime_r(&now, &when) == nullptr) {
        when = std::tm{};
        when.tm_mday = 1;
        when.tm_year = 70;
    }
    return when;
}

// The carrier of the first burst, or the fallback when the burst leaves no
// span of 1 to `length` bytes to measure or shows no level changes.
int32_t carrier_of_first_burst(uint16_t preamble, uint16_t length) {
    if (preamble >= 1 && preamble <= length) {
        const int32_t carrier = estimate_carrier(cpu_speed, sample_buffer, preamble);
        if (carrier > 0) return carrier;
    }
    std::printf("No carrier found in the first burst; assuming %ld Hertz.\n",
                static_cast<long>(FALLBACK_CARRIER_HZ));
    return FALLBACK_CARRIER_HZ;
}

}  // namespace

void record_text() {
    uint16_t length = 0;
    std::string name;
    if (!capture_for_saving("TEXT file to save as: ", length, name)) return;
    // Binary mode: the writer itself ends every line with CR LF.
    FileSave save;
    if (!save.open(name.c_str())) {
        std::printf("ERROR!  Unable to open file for writing!\n\n");
        std::printf("\n\n");
        return;
    }
    std::printf("Decoding signal...\n");
    const std::tm when = local_now();

    TextWriter out(save.file());
    write_text_sample_header(out, when);

    const uint16_t preamble = find_preamble(sample_buffer, length);
    std::printf("Preamble: %d bytes...\n", static_cast<int>(preamble));
    const int32_t carrier = carrier_of_first_burst(preamble, length);
    std::printf("Frequency: %ld Hertz\n", static_cast<long>(carrier));
    out.print("CARRIER %ld\n", static_cast<long>(carrier));

    decode_pulses(static_cast<uint32_t>(carrier), cpu_speed, sample_buffer, length, out);

    // A full disk shows only when the buffered lines reach it, at the close.
    // A file not written whole never takes the name.
    if (out.ok() && save.finish()) {
        std::printf("Wrote file.\n");
    } else {
        std::fputs(WRITE_FAILED_MESSAGE, stdout);
    }
    std::printf("\n\n");
}
