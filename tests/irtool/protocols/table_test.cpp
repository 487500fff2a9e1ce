#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "irtool/protocols/encoders.h"
#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/hex.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/scancodes.h"
#include "signal_text.h"

namespace {

// The manual lists every name make and info know: each form and each kernel
// name of the table appears there in bold.
TEST(ProtocolTable, TheManualNamesEveryRow) {
    std::ifstream in(QUIVOX_IR_MANUAL);
    std::stringstream manual;
    manual << in.rdbuf();
    ASSERT_FALSE(manual.str().empty()) << QUIVOX_IR_MANUAL;
    for (const ProtocolFamily* family : protocol_table()) {
        EXPECT_NE(manual.str().find(family->title), std::string::npos) << family->title;
        for (const ProtocolForm& form : family->forms) {
            EXPECT_NE(manual.str().find(form.name), std::string::npos) << form.name;
        }
        for (const KernelForm& form : family->kernel_forms) {
            // The manual escapes the hyphens of rc-mm-12 as \-.
            std::string name = form.name, escaped;
            for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_TRUE(manual.str().find(name) != std::string::npos ||
                        manual.str().find(escaped) != std::string::npos)
                << name;
        }
    }
}

// What the real-kernel rig checks against the kernel, here against ourselves:
// every kernel scancode that make takes comes back from identify the same.
TEST(ProtocolTable, EveryKernelScancodeComesBackFromItsFrame) {
    std::mt19937 random(19);
    for (const ProtocolFamily* family : protocol_table()) {
        for (const KernelForm& form : family->kernel_forms) {
            int tried = 0;
            for (int n = 0; n < 2000 && tried < 100; ++n) {
                uint32_t scancode = uint32_t(random()) & form.mask;
                // MCE scancodes all carry Microsoft's vendor, 0x800f.
                if (std::string(form.name) == "rc6_mce")
                    scancode = 0x800F0000 | (scancode & 0x7FFF);
                FrameFields fields;
                std::string why;
                if (!frame_of_kernel_scancode(form.name, scancode, fields, why)) continue;
                ++tried;
                IrSignal signal;
                signal.durations_us = encode_frame(fields);
                const std::vector<IdentifiedFrame> frames = identify_frames(signal);
                const std::string want = std::string(form.name) + ":" + lower_hex(scancode);
                ASSERT_EQ(frames.size(), 1u) << want << ": " << text_of(signal.durations_us);
                EXPECT_EQ(kernel_scancode_text(frames[0].fields), want)
                    << text_of(signal.durations_us);
            }
            EXPECT_GE(tried, 50) << form.name;
        }
    }
}

// Each decoder says where it stopped.
TEST(ProtocolTable, DecodersSayWhereTheyStopped) {
    IrSignal signal;
    signal.durations_us = runs_of(made("nec:0x04:0x08"));
    signal.durations_us[9] = 1000;  // between a 0 (560) and a 1 (1690)
    EXPECT_EQ(decode_stop_text(signal, Protocol::nec, 0),
              "NEC: run 9 (space of 1000 us): bit space is neither 0 nor 1");
    EXPECT_EQ(decode_stop_text(signal, Protocol::sony, 0),
              "Sony SIRC: run 0 (mark of 9000 us): header mark");
    signal.durations_us[9] = 560;
    EXPECT_EQ(decode_stop_text(signal, Protocol::nec, 0), "");
}

}  // namespace
