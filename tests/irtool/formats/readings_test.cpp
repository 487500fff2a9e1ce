#include "irtool/formats/readings.h"

#include <gtest/gtest.h>

#include "tests/irtool/protocols/signal_text.h"

namespace {

std::string text_of(const CodeReading& r) {
    std::string text = r.protocol;
    for (const auto& [name, value] : r.parameters) text += " " + name + "=" + std::to_string(value);
    return text;
}

CodeReading reading(const char* protocol, std::vector<std::pair<std::string, uint64_t>> p) {
    return CodeReading{protocol, std::move(p)};
}

// Each reading rendered is a signal whose frames are read back as the same
// code (or as a code of the same signal), with the kernel scancode its
// frames have.
TEST(Readings, ARenderedReadingIsReadBackWithItsScancode) {
    const struct {
        CodeReading reading;
        const char* scancode;  // "" when the kernel has none
    } cases[] = {
        {reading("NEC1", {{"D", 4}, {"S", 251}, {"F", 8}}), "nec:0x408"},
        {reading("NEC1", {{"D", 0x86}, {"S", 0x6B}, {"F", 0x1E}}), "necx:0x866b1e"},
        {reading("NEC1-f16", {{"D", 135}, {"S", 238}, {"F", 93}, {"E", 160}}),
         "nec32:0xee87a05d"},
        {reading("NECx2", {{"D", 7}, {"S", 7}, {"F", 2}}), "necx:0x70702"},
        {reading("Pioneer", {{"D", 170}, {"S", 85}, {"F", 28}}), "nec:0xaa1c"},
        {reading("JVC", {{"D", 3}, {"F", 0x17}}), "jvc:0x317"},
        {reading("Sony12", {{"D", 1}, {"F", 21}}), "sony12:0x10015"},
        {reading("Sony15", {{"D", 84}, {"F", 21}}), "sony15:0x540015"},
        {reading("Sony20", {{"D", 26}, {"S", 83}, {"F", 21}}), "sony20:0x1a5315"},
        {reading("RC5", {{"D", 8}, {"F", 83}, {"T", 1}}), "rc5:0x853"},
        {reading("RC5x", {{"D", 5}, {"S", 70}, {"F", 9}, {"T", 0}}), "rc5x_20:0x54609"},
        {reading("StreamZap", {{"D", 35}, {"F", 12}, {"T", 0}}), "rc5_sz:0x28cc"},
        {reading("RC6", {{"D", 4}, {"F", 12}, {"T", 0}}), "rc6_0:0x40c"},
        {reading("MCE", {{"D", 4}, {"S", 15}, {"F", 12}, {"T", 1}}), "rc6_mce:0x800f040c"},
        {reading("Replay", {{"D", 1}, {"S", 2}, {"F", 3}, {"T", 0}}), "rc6_6a_24:0x10203"},
        {reading("Panasonic", {{"D", 144}, {"S", 0}, {"F", 61}}), ""},
        {reading("Denon-K", {{"D", 2}, {"S", 1}, {"F", 3749}}), ""},
        {reading("Aiwa", {{"D", 81}, {"S", 1}, {"F", 0}}), "sanyo:0x15100"},
        {reading("Sharp", {{"D", 1}, {"F", 2}}), "sharp:0x102"},
        {reading("Nokia32", {{"D", 1}, {"S", 2}, {"T", 1}, {"X", 3}, {"F", 4}}),
         "rc-mm-32:0x1020304"},
        {reading("kernel:necx", {{"scancode", 0x341256}}), "necx:0x341256"},
    };
    for (const auto& c : cases) {
        const std::string what = text_of(c.reading);
        IrSignal signal;
        std::string why;
        ASSERT_TRUE(render_reading(c.reading, signal, why)) << what << ": " << why;
        EXPECT_NE(signal.carrier_hz, 0u) << what;
        CodeFrames frames;
        ASSERT_TRUE(code_frames(signal, frames, why)) << what << ": " << why;
        EXPECT_EQ(frames.frames.size(), 1u) << what;
        if (c.reading.protocol.rfind("kernel:", 0) != 0) {
            // The same code, or one of another protocol whose frame is the
            // same signal (NEC1's frame without its repeat is NEC2's).
            IrSignal again;
            EXPECT_TRUE(same_code(frames.reading, c.reading) ||
                        (render_reading(frames.reading, again, why) &&
                         again.durations_us == signal.durations_us))
                << what << " read back as " << text_of(frames.reading);
            EXPECT_EQ(frames.reading.get("T"), c.reading.get("T")) << what;
        }
        std::string variant;
        uint32_t scancode = 0;
        const bool has = kernel_scancode_of(c.reading, variant, scancode, why);
        char text[64] = "";
        if (has) std::snprintf(text, sizeof text, "%s:0x%x", variant.c_str(), unsigned(scancode));
        EXPECT_EQ(std::string(text), c.scancode) << what << ": " << why;
    }
}

TEST(Readings, SaysWhatItCannotRender) {
    const struct {
        CodeReading reading;
        const char* why;
    } cases[] = {
        {reading("RCB", {{"D", 15}, {"F", 42}}), "no protocol RCB in quivox-ir protocols"},
        {reading("nec1", {{"D", 4}, {"F", 1}}), "no protocol nec1 in quivox-ir protocols"},
        {reading("NEC1", {{"D", 300}, {"F", 1}}), "NEC1: D=300 lies outside 0..255"},
        {reading("NEC1", {{"F", 1}}), "NEC1: parameter D is missing"},
        {reading("Sony12", {{"D", 1}, {"F", 2}, {"Q", 3}}), "Sony12: no parameter Q"},
        {reading("flipper:NEC42ext", {{"address", 1}, {"command", 2}}),
         "the Flipper's NEC42ext with these fields is no protocol known here"},
        {reading("kernel:nec", {{"scancode", 0x12345}}),
         "scancode 0x12345 has bits outside 0xffff, the scancodes of nec"},
    };
    for (const auto& c : cases) {
        IrSignal signal;
        std::string why;
        EXPECT_FALSE(render_reading(c.reading, signal, why)) << text_of(c.reading);
        EXPECT_EQ(why, c.why) << text_of(c.reading);
    }
}

TEST(Readings, TheFramesOfACodeAreOneReadingAndItsRepeats) {
    CodeFrames frames;
    std::string why;
    ASSERT_TRUE(code_frames(made_signal("nec:4:8", 2), frames, why)) << why;
    EXPECT_EQ(frames.frames.size(), 1u);
    EXPECT_EQ(frames.repeat_frames, 2u);
    EXPECT_EQ(text_of(frames.reading), "NEC1 D=4 S=251 F=8");
    // A held RC5 button's frames toggle: still one code.
    ASSERT_TRUE(code_frames(presses({"rc5:5:12:0", "rc5:5:12:1"}), frames, why)) << why;
    EXPECT_EQ(frames.frames.size(), 2u);
    EXPECT_EQ(frames.reading.get("T"), 0u);

    const struct {
        IrSignal signal;
        const char* why;
    } refused[] = {
        {presses({"nec:4:8", "nec:4:9"}), "frames of two codes"},
        {IrSignal{38000, {9000, 4500, 560}}, "no frame of a known protocol"},
        {[&] {
             IrSignal s = made_signal("nec:4:8");
             s.durations_us.insert(s.durations_us.end(), {40000, 300, 300, 300});
             return s;
         }(),
         "runs from 68 on are no frame's"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(code_frames(c.signal, frames, why)) << c.why;
        EXPECT_EQ(why, c.why);
    }
}

TEST(Readings, ALircLayoutNumbersTheBitsAsLircSendsThem) {
    LircLayout layout;
    uint64_t value = 0;
    std::string why;
    // NEC: each byte least significant bit first; 4, 251, 8, 247.
    ASSERT_TRUE(lirc_code_of(reading("NEC1", {{"D", 4}, {"S", 251}, {"F", 8}}), layout, value, why));
    EXPECT_EQ(value, 0x20DF10EFu);
    EXPECT_EQ(layout.bits, 32);
    EXPECT_EQ(layout.device_bits, 16);
    EXPECT_TRUE(layout.repeat.present());
    // RC5: field 1, toggle, address 5, command 12.
    ASSERT_TRUE(lirc_code_of(reading("RC5", {{"D", 5}, {"F", 12}, {"T", 1}}), layout, value, why));
    EXPECT_EQ(value, 0x194Cu);
    EXPECT_EQ(layout.toggle_bit_mask, 0x800u);
    // RC6: start 1, mode 0, toggle 0, address 4, command 12, every bit
    // inverted, as LIRC counts RC6's 1 dark first.
    ASSERT_TRUE(lirc_code_of(reading("RC6", {{"D", 4}, {"F", 12}, {"T", 0}}), layout, value, why));
    EXPECT_EQ(value, 0x10040Cu ^ 0x1FFFFFu);
    EXPECT_EQ(layout.rc6_mask, 1u << 16);
    // Sony: command then address, least significant bit first.
    ASSERT_TRUE(lirc_code_of(reading("Sony12", {{"D", 1}, {"F", 21}}), layout, value, why));
    EXPECT_EQ(value, 0xA90u);
    // The file's forms of one frame that differ in their repeats alone
    // number their codes alike: a recording names the frame by the form
    // whose press it is.
    for (const auto& [form, other] : {std::pair<const char*, const char*>{"NEC1", "NEC2"},
                                      {"NEC1", "NEC"},
                                      {"NECx2", "NECx1"},
                                      {"Aiwa", "Aiwa2"},
                                      {"NEC1-f16", "NEC2-f16"}}) {
        const std::vector<std::pair<std::string, uint64_t>> p = {{"D", 96}, {"S", 1}, {"F", 15}};
        uint64_t other_value = 0;
        LircLayout other_layout;
        ASSERT_TRUE(lirc_code_of(reading(form, p), layout, value, why)) << form << ": " << why;
        ASSERT_TRUE(lirc_code_of(reading(other, p), other_layout, other_value, why))
            << other << ": " << why;
        EXPECT_EQ(other_value, value) << other;
        EXPECT_EQ(other_layout.bits, layout.bits) << other;
    }
    EXPECT_FALSE(lirc_code_of(reading("Sharp", {{"D", 1}, {"F", 2}}), layout, value, why));
    EXPECT_EQ(why,
              "Sharp sends each code twice, the second time with its command inverted, which "
              "one lircd.conf code cannot describe");
}

}  // namespace
