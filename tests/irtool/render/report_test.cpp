#include "irtool/render/report.h"

#include <gtest/gtest.h>

#include "tests/irtool/protocols/signal_text.h"

namespace {

LoadedSignal text_file_of(const IrSignal& signal) {
    LoadedSignal loaded;
    loaded.format = format_named("text");
    loaded.signal = signal;
    loaded.has_carrier = true;
    return loaded;
}

TEST(FormatInfo, ReadableLinesForOneFile) {
    const LoadedSignal loaded = text_file_of(made_signal("nec:4:8", 1));
    EXPECT_EQ(format_info("power.txt", loaded, identify_frames(loaded.signal)),
              "power.txt: text sample file\n"
              "  carrier   38400 Hz\n"
              "  runs      36 marks, 35 spaces, 119844 us (119.844 ms) in all\n"
              "  marks     564 to 9024 us\n"
              "  spaces    564 to 39756 us\n"
              "  frame 1   NEC address 0x04, command 0x08 at 0.000 ms, scancode nec:0x408, irp "
              "NEC1 D=4,S=251,F=8\n"
              "  frame 2   NEC repeat at 108.000 ms, irp NEC1 D=4,S=251,F=8\n");
    // --all: the other readings of the same runs, under the reading's first frame.
    const std::string all = format_info("power.txt", loaded, identify_frames(loaded.signal), true);
    EXPECT_NE(all.find("NEC1 D=4,S=251,F=8\n"
                       "            also NEC1-f16 D=4,S=251,F=8,E=247\n"
                       "  frame 2   NEC repeat at 108.000 ms, irp NEC1 D=4,S=251,F=8\n"),
              std::string::npos)
        << all;
}

TEST(FormatInfo, SaysWhenNothingIsThere) {
    LoadedSignal loaded;
    loaded.format = format_named("text");
    loaded.notes.push_back("5 duration lines past the first 262144 left out");
    EXPECT_EQ(format_info("blank.txt", loaded, {}),
              "blank.txt: text sample file\n"
              "  carrier   none: no CARRIER line with a number\n"
              "  runs      none\n"
              "  note      5 duration lines past the first 262144 left out\n"
              "  frames    none identified\n");
}

TEST(FormatInfo, CountsOneMarkInTheSingular) {
    LoadedSignal loaded;
    loaded.format = format_named("text");
    loaded.has_carrier = true;
    loaded.signal.carrier_hz = 38000;
    loaded.signal.durations_us = {12570};
    const std::string text = format_info("one.txt", loaded, {});
    EXPECT_NE(text.find("  runs      1 mark, 0 spaces, 12570 us (12.570 ms) in all\n"),
              std::string::npos)
        << text;
}

TEST(FormatInfoJson, OneObjectOnOneLine) {
    LoadedSignal loaded = text_file_of(made_signal("sony20:0x1A:0x15:0x3C"));
    loaded.format = format_named("binary");
    loaded.capture = CaptureFacts{};
    loaded.capture->rate.speed = 25584;
    loaded.capture->samples.resize(3000);
    loaded.capture->preamble = 179;
    loaded.capture->decoder = CaptureDecoder::precise;
    loaded.duty_cycle = 0.33349;
    EXPECT_EQ(format_info_json("a \"b\".bin", loaded, identify_frames(loaded.signal)),
              "{\"file\":\"a \\\"b\\\".bin\",\"kind\":\"binary\",\"carrier_hz\":40000,"
              "\"speed\":25584,\"bytes\":3000,\"preamble_bytes\":179,\"lead_in_us\":0,"
              "\"decoder\":\"precise\",\"duty_cycle\":0.333,"
              "\"marks\":21,\"spaces\":20,\"duration_us\":32400,\"shortest_mark_us\":600,"
              "\"longest_mark_us\":2400,\"shortest_space_us\":600,\"longest_space_us\":600,"
              "\"frames\":[{\"protocol\":\"Sony SIRC\",\"variant\":\"20-bit\",\"start_us\":0,"
              "\"end_us\":32400,\"address\":26,\"command\":21,\"extended\":60,"
              "\"scancode\":\"sony20:0x1a3c15\",\"irp\":{\"protocol\":\"Sony20\","
              "\"parameters\":{\"D\":26,\"S\":60,\"F\":21}},\"alternatives\":[]}],"
              "\"notes\":[]}\n");
    LoadedSignal empty;
    empty.format = format_named("text");
    const std::string none = format_info_json("e", empty, {});
    EXPECT_NE(none.find("\"carrier_hz\":null"), std::string::npos) << none;
    EXPECT_NE(none.find("\"shortest_mark_us\":null"), std::string::npos) << none;
}

// Every name of a frame as info prints it, for the protocols quivox-ir knew
// before the protocol file and for the others.
TEST(FrameSummary, NamesEachProtocolWithItsFields) {
    const std::pair<const char*, const char*> cases[] = {
        {"necx:0x1234:0x56", "NEC extended address 0x1234, command 0x56"},
        {"rc5:5:0x45:1", "RC5 extended address 0x05, command 0x45, toggle 1"},
        {"rc6:4:0x0C", "RC6 mode 0 address 0x04, command 0x0C, toggle 0"},
        {"panasonic:0xB21:0x3D", "Panasonic 48-bit vendor 0x2002, address 0xB21, command 0x3D"},
        {"Kaseikyo M=1 N=2 D=3 S=4 F=5 E=6", "Kaseikyo D=3,S=4,F=5,E=6,M=1,N=2"},
    };
    for (const auto& [argument, text] : cases) {
        const std::vector<IdentifiedFrame> frames = identify_frames(made_signal(argument), false);
        ASSERT_EQ(frames.size(), 1u) << argument;
        EXPECT_EQ(frames[0].shown.summary, text) << argument;
    }
}

}  // namespace
