#include "robustness/protocol_adapter.h"

#include <gtest/gtest.h>

namespace {

// Each row draws frames that identification reads back as drawn, in a press
// of three: the frame and two of what the remote sends while the button is
// held. The scoreboard's clean column rests on this, whatever engine is
// behind the adapter.
TEST(ProtocolAdapter, EveryProtocolsPressReadsBackAsSent) {
    for (size_t row = 0; row < protocol_rows().size(); ++row) {
        Random random(row);
        for (int n = 0; n < 50; ++n) {
            const Frame frame = random_frame(row, random);
            const Rendering press = render_press(frame, 3);
            ASSERT_GE(press.frames.size(), 3u);
            EXPECT_EQ(press.frames[0], frame);
            // Every frame read is the one sent (a protocol whose intro sends
            // its frame three times reads as three).
            const std::vector<Frame> found = identify(press.durations_us, press.carrier_hz);
            ASSERT_GE(found.size(), press.frames.size()) << frame_text(frame);
            for (const Frame& f : found) {
                EXPECT_TRUE(same_signal(f, frame))
                    << protocol_rows()[row] << ": sent " << frame_text(frame) << ", read "
                    << frame_text(f);
            }
            const std::vector<Frame> own =
                read_by_each(press.durations_us, press.carrier_hz)[reader_of(frame)];
            ASSERT_GE(own.size(), press.frames.size()) << frame_text(frame);
            for (const Frame& f : own) EXPECT_EQ(f, frame) << frame_text(f);
            ASSERT_EQ(press.frame_starts.size(), press.frames.size());
            EXPECT_EQ(press.frame_starts[0], 0u);
            for (size_t k = 1; k < 3; ++k) EXPECT_EQ(press.frame_starts[k] % 2, 0u);
        }
    }
}

TEST(ProtocolAdapter, NamesFramesAsIdentificationReportsThem) {
    Random random(3);
    const Frame nec = random_frame(0, random);
    const Rendering press = render_press(nec, 2);
    EXPECT_EQ(frame_text(press.frames[0]) + " repeat", frame_text(press.frames[1]));
    EXPECT_EQ(frame_text(nec).rfind("NEC1 D=", 0), 0u) << frame_text(nec);
    EXPECT_EQ(readers().at(reader_of(nec)), "NEC1");
}

}  // namespace
