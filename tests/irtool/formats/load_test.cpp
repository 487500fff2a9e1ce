/*
 * Tests how the bytes of a sample file become a signal. recognise_content tells text from a binary
 * capture; read_text_signal then takes duration lines and notes what playback would drop or
 * repeat, while decode_capture measures light and dark in samples taken at a given speed. The
 * captures come from the program's own synthesis, so a frame can be followed from its argument to
 * samples and back. The last test goes through load_sample_file with real files, where the format
 * is either forced or found by content.
 */
#include "irtool/formats/load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "irtool/formats/capture.h"
#include "irtool/formats/text_sample.h"
#include "irtool/render/report.h"
#include "sampling/sample_buffer.h"
#include "tests/irtool/protocols/signal_text.h"
#include "tests/support/temp_dir.h"
#include "textsamples/synthesis.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A format by its name, for messages; "none" for no format.
std::string name_of(const SignalFormat* format) {
    return format != nullptr ? format->name : "none";
}

TEST(RecogniseContent, TellsTextFromBinaryFromNeither) {
    // What decides is the content as a whole, not a single odd byte: one zero among 41 bytes of
    // text leaves it text, while nine zeros before a duration line make it a capture. Strings
    // holding zeros are given with their length, as they would otherwise end at the first one.
    // "10:" is no duration line, since the digit before the colon is a lone 0 or 1.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* kind;
    } cases[] = {
        {"a recorded text file",
         bytes_of("# QUIVOX by Velmarck\r\nCARRIER 38000\r\n1:9000 uSec\r\n"), "text"},
        {"duration lines alone", bytes_of("1:560 uSec\n0: 560 uSec\n"), "text"},
        {"a carrier line alone", bytes_of("CARRIER 36000"), "text"},
        {"text up to 0x1A, anything after",
         [] {
             // The bytes after 0x1A are pushed one by one because a zero inside the literal would
             // end the string there.
             std::vector<uint8_t> b = bytes_of("CARRIER 38000\r\n1:9000 uSec\r\n\x1A");
             b.push_back(0x00);
             b.push_back(0xFF);
             return b;
         }(),
         "text"},
        {"a capture", {0xFF, 0x00, 0xFF, 0x00, 0xFE, 0x01, 0x00, 0x00, 0x00}, "binary"},
        {"a capture of printable bytes but one", bytes_of("CARRIER\x7F"), "binary"},
        {"a text file with a UTF-8 comment",
         bytes_of("# caf\xC3\xA9\r\nCARRIER 38000\r\n1:9000 uSec\r\n"), "text"},
        {"a text file with one damaged byte",
         bytes_of(std::string("CARRIER 38000\r\n1:9000 uSec\r\n0:45\0"
                              "0 uSec\r\n",
                              41)),
         "text"},
        {"a capture whose bytes hold a duration line",
         bytes_of(std::string("\0\0\0\0\0\0\0\0\0\n1:9000 uSec\n", 22)), "binary"},
        {"prose", bytes_of("Dear diary,\nthe remote is broken.\n"), "none"},
        {"comments only", bytes_of("# QUIVOX by Velmarck\r\n"), "none"},
        {"ten colon", bytes_of("10:9000 uSec\n"), "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_of(recognise_content(c.bytes.data(), c.bytes.size())), c.kind) << c.what;
    }
}

LoadedSignal read_text(const std::string& text) {
    // The stream is opened for reading and so does not write through the const_cast. The pointer
    // closes it with fclose, and the text outlives it as the caller's argument.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<char*>(text.data()), text.size(), "rb"), std::fclose);
    LoadedSignal loaded;
    read_text_signal(file.get(), loaded);
    return loaded;
}

TEST(ReadTextSignal, TakesTheFileAsTheProgramsReaderDoes) {
    // The lines vary on purpose: a space after the colon and a plus sign before the number are
    // both accepted without a note.
    const LoadedSignal loaded = read_text(
        "# QUIVOX by Velmarck\r\nCARRIER 38000\r\n1:9000 uSec\r\n0: 4500 uSec\r\n1:+560 uSec\r\n");
    EXPECT_EQ(name_of(loaded.format), "text");
    EXPECT_TRUE(loaded.has_carrier);
    EXPECT_EQ(loaded.signal.carrier_hz, 38000u);
    EXPECT_EQ(loaded.signal.durations_us, (std::vector<uint32_t>{9000, 4500, 560}));
    EXPECT_TRUE(loaded.notes.empty());
}

TEST(ReadTextSignal, SaysWhatPlaybackWouldLeaveOut) {
    // The 0 is the second duration, so just the 9000 before it is kept, and the two lines of 560
    // after it are counted in the note.
    const LoadedSignal zero =
        read_text("CARRIER 38000\n1:9000 uSec\n0:0 uSec\n1:560 uSec\n0:560 uSec\n");
    EXPECT_EQ(zero.signal.durations_us, (std::vector<uint32_t>{9000}));
    ASSERT_EQ(zero.notes.size(), 1u);
    EXPECT_EQ(zero.notes[0], "duration 2 is 0: playback ends there, 2 after it left out");

    // Long files and long durations are read whole up to the bound.
    std::string long_file = "CARRIER 38000\n";
    // Lines alternate between 600 and 96000 us, a value that would not fit in 16 bits.
    for (int i = 0; i < 600; ++i) long_file += (i % 2 ? "0:96000 uSec\n" : "1:600 uSec\n");
    const LoadedSignal held = read_text(long_file);
    EXPECT_EQ(held.signal.durations_us.size(), 600u);
    EXPECT_EQ(held.signal.durations_us[599], 96000u);
    EXPECT_TRUE(held.notes.empty());
    long_file = "CARRIER 38000\n";
    // Five lines more than the bound of 262144, to see that the rest is counted and not dropped in
    // silence.
    for (int i = 0; i < 262149; ++i) long_file += (i % 2 ? "0:600\n" : "1:600\n");
    const LoadedSignal full = read_text(long_file);
    EXPECT_EQ(full.signal.durations_us.size(), 262144u);
    ASSERT_EQ(full.notes.size(), 1u);
    EXPECT_EQ(full.notes[0], "5 duration lines past the first 262144 left out");

    // Lines quivox takes as the duration before them, each noted; at most
    // 20 one by one.
    const LoadedSignal repeated = read_text("CARRIER 38000\n1:9000 uSec\n\n0:abc uSec\n");
    // The empty line and the one without a number both repeat 9000, which makes three equal
    // durations from one good line.
    EXPECT_EQ(repeated.signal.durations_us, (std::vector<uint32_t>{9000, 9000, 9000}));
    EXPECT_EQ(shown_notes(repeated),
              (std::vector<std::string>{
                  "line 3 is empty: quivox takes it as the duration before it again, 9000 us",
                  "line 4 has no number ('0:abc uSec'): quivox takes it as the duration before "
                  "it again, 9000 us"}));
    std::string many = "CARRIER 38000\n1:560 uSec\n";
    // Of these 25 bad lines, 20 get a note each and the other 5 share the last one, hence 21
    // notes.
    for (int i = 0; i < 25; ++i) many += "0:x\n";
    const LoadedSignal capped = read_text(many);
    ASSERT_EQ(shown_notes(capped).size(), 21u);
    EXPECT_EQ(shown_notes(capped).back(),
              "5 more lines without a number taken as the duration before them");

    const LoadedSignal no_carrier = read_text("1:9000 uSec\n");
    EXPECT_FALSE(no_carrier.has_carrier);
    EXPECT_EQ(no_carrier.signal.carrier_hz, 0u);
}

// A capture as the receiver would give it: the program's own synthesis of
// what `make ARGUMENT` writes, at `speed`.
std::vector<uint8_t> capture_of(const std::string& argument, int32_t speed, uint16_t& length) {
    const IrSignal made = made_signal(argument);
    std::vector<uint32_t> durations(made.durations_us.begin(), made.durations_us.end());
    // The list of durations ends with a 0, so the made signal is copied first to have room for it.
    durations.push_back(0);
    std::vector<uint8_t> buffer(SAMPLE_BUFFER_SIZE);
    // Starts as the most bytes the synthesis may use. Callers go by length afterwards, because the
    // buffer returned keeps its full size.
    length = MAX_PLAY_BYTES;
    synthesize_waveform(durations.data(), int32_t(made.carrier_hz), speed, buffer.data(), length);
    return buffer;
}

TEST(DecodeCapture, FramesComeBackFromTheSamplesAtTheirSpeed) {
    for (const char* argument : {"nec:4:8", "samsung:4:8", "jvc:4:8", "sony20:4:8:0x5A",
                                 "rc5:0x14:0x35:1", "rc6:0xA5:0x0C:1", "panasonic:0xB21:0x3D"}) {
        const std::string frame = identified(made_signal(argument));
        for (int32_t speed : {25584, 12000, 60000}) {
            uint16_t length;
            const std::vector<uint8_t> samples = capture_of(argument, speed, length);
            LoadedSignal loaded;
            std::string why;
            ASSERT_TRUE(decode_capture(samples.data(), length, speed, loaded, why)) << why;
            EXPECT_EQ(loaded.capture->rate.speed, speed);
            // The carrier is an estimate and may be off by a tenth, so 38000 Hz could come back as
            // 34200 to 41800. The frame below has no such leeway: its description must be equal.
            const double carrier = made_signal(argument).carrier_hz;
            EXPECT_NEAR(double(loaded.signal.carrier_hz), carrier, carrier * 0.1);
            EXPECT_EQ(identified(loaded.signal), frame) << argument << " at speed " << speed;
            // Decoded at another speed the durations are wrong, and so is the frame.
            LoadedSignal wrong;
            // Decoding still succeeds, since nothing in the samples tells their speed. At twice
            // the speed the same bytes stand for half the time, and no known protocol fits.
            ASSERT_TRUE(decode_capture(samples.data(), length, speed * 2, wrong, why));
            EXPECT_EQ(identified(wrong.signal), "none") << argument;
        }
    }
}

TEST(DecodeCapture, NoBurstIsNoSignal) {
    // The cases below point into these two vectors, so they have to be declared first and left
    // unchanged.
    std::vector<uint8_t> dark(100, 0);
    const std::vector<uint8_t> burst_at_once = {0xFF, 0x00, 0x00, 0x00, 0xFF};
    struct Case {
        const char* what;
        const uint8_t* bytes;
        uint16_t length;
        const char* why;
    } cases[] = {
        {"nothing", dark.data(), 0, "no first burst to estimate the carrier from"},
        {"all dark", dark.data(), 100, "the capture holds no light: every sample is dark"},
        {"a first burst of one byte, too short to measure", burst_at_once.data(), 5,
         "no first burst to estimate the carrier from"},
    };
    for (const Case& c : cases) {
        // Both decoders must refuse with the same words, so that the reason does not depend on
        // which one was chosen.
        for (const CaptureDecoder decoder : {CaptureDecoder::precise, CaptureDecoder::quivox}) {
            LoadedSignal loaded;
            std::string why;
            EXPECT_FALSE(decode_capture(c.bytes, c.length, 25584, loaded, why, decoder)) << c.what;
            EXPECT_EQ(why, c.why) << c.what;
        }
    }
}

TEST(LoadSampleFile, ReadsEitherKindAndNamesWhatIsWrong) {
    TempDir dir;
    IrSignal signal = made_signal("nec:4:8");
    write_file(dir.file("nec.txt"), text_sample_lines(signal));
    uint16_t length;
    std::vector<uint8_t> samples = capture_of("nec:4:8", 25584, length);
    // Cut to the bytes in use, or the file would hold the unused rest of the buffer as well.
    samples.resize(length);
    write_bytes(dir.file("nec.bin"), samples);
    write_file(dir.file("empty"), "");
    write_file(dir.file("prose.txt"), "nothing to see\n");

    struct Case {
        const char* name;
        const char* forced;  // nullptr: as its content says
        bool loads;
        const char* kind;
        const char* why;
    } cases[] = {
        {"nec.txt", nullptr, true, "text", ""},
        {"nec.bin", nullptr, true, "binary", ""},
        {"nec.bin", "text", true, "text", ""},
        {"missing", nullptr, false, "none", "No such file or directory"},
        {".", nullptr, false, "none", "Is a directory"},
        {"empty", nullptr, false, "none", "empty file"},
        {"empty", "binary", false, "none", "no first burst to estimate the carrier from"},
        {"prose.txt", nullptr, false, "none",
         "not a sample file, Pronto Hex code, mode2, lircd.conf, ir-ctl, mode2 -m, Flipper "
         "infrared, Broadlink code, Broadlink hex code, Global Cache sendir command or "
         "ir-keytable keymap"},
        {"prose.txt", "text", true, "text", ""},
    };
    // A forced format overrides recognition: nec.bin and prose.txt both load as text when told to,
    // although the first is a capture and the second is refused by content. It also changes the
    // reason: the empty file is "empty file" by content, but lacks a first burst when read as
    // binary.
    for (const Case& c : cases) {
        LoadedSignal loaded;
        std::string why;
        const std::string path = std::strcmp(c.name, ".") == 0 ? dir.path() : dir.file(c.name);
        ASSERT_EQ(load_sample_file(path, c.forced ? format_named(c.forced) : BY_CONTENT, {25584},
                                   loaded, why),
                  c.loads)
            << c.name << why;
        // On failure the reason is compared and the format is not, so the "none" of those rows is
        // there for the reader.
        if (c.loads) {
            EXPECT_EQ(name_of(loaded.format), c.kind) << c.name;
        } else {
            EXPECT_EQ(why, c.why) << c.name;
        }
    }
    LoadedSignal text, binary;
    std::string why;
    ASSERT_TRUE(load_sample_file(dir.file("nec.txt"), BY_CONTENT, {25584}, text, why));
    ASSERT_TRUE(load_sample_file(dir.file("nec.bin"), BY_CONTENT, {25584}, binary, why));
    // Text keeps the durations exactly. A capture holds them just as finely as its samples allow,
    // so the binary file is judged by the frame it decodes to.
    EXPECT_EQ(text.signal.durations_us, signal.durations_us);
    EXPECT_EQ(identified(binary.signal), "NEC address 0x04, command 0x08, scancode nec:0x408");
}

}  // namespace
