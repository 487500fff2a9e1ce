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
            ASSERT_EQ(press.frames.size(), 3u);
            EXPECT_EQ(press.frames[0], frame);
            EXPECT_EQ(identify(press.durations_us, press.carrier_hz), press.frames)
                << protocol_rows()[row] << ": " << frame_text(frame);
            EXPECT_EQ(read_as(reader_of(frame), press.durations_us, press.carrier_hz), press.frames)
                << protocol_rows()[row] << ": " << frame_text(frame);
            ASSERT_EQ(press.frame_starts.size(), 3u);
            EXPECT_EQ(press.frame_starts[0], 0u);
            for (size_t k = 1; k < 3; ++k) {
                const size_t start = press.frame_starts[k];
                EXPECT_EQ(start % 2, 0u);
                EXPECT_GE(press.durations_us.at(start - 1), 10000u) << "the gap before frame " << k;
            }
        }
    }
}

TEST(ProtocolAdapter, NamesFramesAsIdentificationReportsThem) {
    Random random(3);
    const Frame nec = random_frame(0, random);
    const Rendering press = render_press(nec, 2);
    EXPECT_EQ(frame_text(press.frames[1]), "NEC repeat");
    EXPECT_EQ(frame_text(nec).rfind("NEC address=", 0), 0u) << frame_text(nec);
    EXPECT_EQ(readers().at(reader_of(nec)), "NEC");
}

}  // namespace
