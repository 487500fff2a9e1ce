#include "irtool/render/report.h"

#include <gtest/gtest.h>

#include "irtool/protocols/encoders.h"

namespace {

LoadedSignal text_file_of(const std::vector<FrameFields>& frames) {
    LoadedSignal loaded;
    loaded.format = format_named("text");
    loaded.signal = encode_signal(frames);
    loaded.has_carrier = true;
    return loaded;
}

TEST(FormatInfo, ReadableLinesForOneFile) {
    FrameFields nec;
    nec.address = 0x04;
    nec.command = 0x08;
    FrameFields repeat;
    repeat.repeat = true;
    const LoadedSignal loaded = text_file_of({nec, repeat});
    EXPECT_EQ(format_info("power.txt", loaded, identify_frames(loaded.signal)),
              "power.txt: text sample file\n"
              "  carrier   38000 Hz\n"
              "  runs      36 marks, 35 spaces, 119810 us (119.810 ms) in all\n"
              "  marks     560 to 9000 us\n"
              "  spaces    560 to 40020 us\n"
              "  frame 1   NEC address 0x04, command 0x08 at 0.000 ms, scancode nec:0x408\n"
              "  frame 2   NEC repeat at 108.000 ms\n");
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
    FrameFields sony;
    sony.protocol = Protocol::sony;
    sony.bits = 20;
    sony.address = 0x1A;
    sony.command = 0x15;
    sony.extra = 0x3C;
    LoadedSignal loaded = text_file_of({sony});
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
              "\"scancode\":\"sony20:0x1a3c15\"}],\"notes\":[]}\n");
    LoadedSignal empty;
    empty.format = format_named("text");
    const std::string none = format_info_json("e", empty, {});
    EXPECT_NE(none.find("\"carrier_hz\":null"), std::string::npos) << none;
    EXPECT_NE(none.find("\"shortest_mark_us\":null"), std::string::npos) << none;
}

TEST(FrameSummary, NamesEachProtocolWithItsFields) {
    FrameFields f;
    const std::pair<FrameFields, std::string> cases[] = {
        {[] {
             FrameFields x;
             x.extended = true;
             x.address = 0x1234;
             x.command = 0x56;
             return x;
         }(),
         "NEC extended address 0x1234, command 0x56"},
        {[] {
             FrameFields x;
             x.protocol = Protocol::rc5;
             x.address = 5;
             x.command = 0x45;
             x.extended = true;
             x.toggle = 1;
             return x;
         }(),
         "RC5 extended address 0x05, command 0x45, toggle 1"},
        {[] {
             FrameFields x;
             x.protocol = Protocol::rc6;
             x.address = 4;
             x.command = 0x0C;
             return x;
         }(),
         "RC6 mode 0 address 0x04, command 0x0C, toggle 0"},
        {[] {
             FrameFields x;
             x.protocol = Protocol::panasonic;
             x.address = 0xB21;
             x.command = 0x3D;
             return x;
         }(),
         "Panasonic 48-bit vendor 0x2002, address 0xB21, command 0x3D"},
        {[] {
             FrameFields x;
             x.protocol = Protocol::panasonic;
             x.vendor = 0x1234;
             return x;
         }(),
         "Kaseikyo 48-bit vendor 0x1234, address 0x000, command 0x00"},
    };
    for (const auto& [fields, text] : cases) EXPECT_EQ(frame_summary(fields), text);
}

}  // namespace
