#include "irtool/render/svg_plot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/irtool/protocols/signal_text.h"
#include "tests/support/temp_dir.h"

namespace {

// xmllint's verdict on `svg`: empty when it is well-formed XML.
std::string xml_errors(const std::string& svg) {
    TempDir dir;
    write_file(dir.file("plot.svg"), svg);
    const std::string command =
        "xmllint --noout '" + dir.file("plot.svg") + "' 2>'" + dir.file("errors") + "'";
    const int status = std::system(command.c_str());
    if (status == 0) return "";
    const std::string errors = read_file(dir.file("errors"));
    return errors.empty() ? "xmllint failed to run (package libxml2-utils)" : errors;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

LoadedSignal nec_file() {
    LoadedSignal loaded;
    loaded.format = format_named("text");
    loaded.signal = nec_as_lirc_times_it();
    loaded.has_carrier = true;
    return loaded;
}

TEST(RenderSvg, WellFormedWithDurationsAndFramesWritten) {
    LoadedSignal loaded = nec_file();
    loaded.signal.durations_us[0] = 8993;  // a recorded header, so the label is its own
    const std::vector<IdentifiedFrame> frames = identify_frames(loaded.signal);
    std::string svg, why;
    ASSERT_TRUE(render_svg("a<&>.txt", loaded, frames, PlotOptions{}, svg, why)) << why;
    EXPECT_EQ(xml_errors(svg), "");
    EXPECT_NE(svg.find("a&lt;&amp;&gt;.txt: text sample file, carrier 38000 Hz"),
              std::string::npos);
    // Every run is labelled with its duration: 34 marks, 33 spaces.
    EXPECT_EQ(count(svg, "<text class=\"run m\""), 34u);
    EXPECT_EQ(count(svg, "<text class=\"run s\""), 33u);
    EXPECT_EQ(count(svg, ">8993</text>"), 1u);
    EXPECT_EQ(count(svg, ">4500</text>"), 1u);
    EXPECT_EQ(count(svg, ">1690</text>"), 16u);
    EXPECT_EQ(count(svg, ">560</text>"), 33u + 16u);
    // The frame and its 32 bits.
    EXPECT_NE(svg.find(">NEC address 0x04, command 0x08</text>"), std::string::npos);
    EXPECT_EQ(count(svg, "class=\"symtext\""), 34u);
    EXPECT_EQ(count(svg, ">1</text>"), 16u);
    EXPECT_EQ(count(svg, ">0</text>"), 16u);
    EXPECT_NE(svg.find(">header</text>"), std::string::npos);
    EXPECT_NE(svg.find(" ms</text>"), std::string::npos);
}

// The frames' names of a picture: where each stands and what it says.
struct FrameName {
    double x;
    double y;
    bool at_end;  // text-anchor="end": x is its right end
    std::string text;
};

std::vector<FrameName> frame_names(const std::string& svg) {
    std::vector<FrameName> names;
    const std::string open = "<text class=\"frametext\" x=\"";
    for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        FrameName name{};
        char* end = nullptr;
        name.x = std::strtod(svg.c_str() + at + open.size(), &end);
        name.y = std::strtod(std::strchr(end, 'y') + 3, &end);
        const size_t close = svg.find('>', at);
        name.at_end = svg.compare(end - svg.c_str(), close - (end - svg.c_str()),
                                  "\" text-anchor=\"end\"") == 0;
        name.text = svg.substr(close + 1, svg.find("</text>", close) - close - 1);
        names.push_back(name);
    }
    return names;
}

TEST(RenderSvg, FrameNamesStayInsideThePictureAndApart) {
    // A Sony 20-bit button held down: a frame every 45 ms, the fourth
    // beginning 5 ms before the end of its row, its full name far wider.
    LoadedSignal loaded;
    loaded.format = format_named("text");
    loaded.signal = made_signal("sony20:0x01:0x15:0x3C", 5);
    loaded.has_carrier = true;
    const std::vector<IdentifiedFrame> frames = identify_frames(loaded.signal);
    ASSERT_EQ(frames.size(), 5u);
    std::string svg, why;
    ASSERT_TRUE(render_svg("held.txt", loaded, frames, PlotOptions{}, svg, why)) << why;
    EXPECT_EQ(xml_errors(svg), "");

    // Bold 12 px sans-serif: at most about 7 px a character.
    const double left = 40, right = 40 + 1200;
    const std::vector<FrameName> names = frame_names(svg);
    EXPECT_EQ(names.size(), frames.size()) << svg;
    for (size_t i = 0; i < names.size(); ++i) {
        const double width = names[i].text.size() * 7.0;
        const double a = names[i].at_end ? names[i].x - width : names[i].x;
        EXPECT_GE(a, left) << names[i].text;
        EXPECT_LE(a + width, right) << names[i].text << " at " << names[i].x;
        for (size_t j = 0; j < i; ++j) {
            if (names[j].y != names[i].y) continue;
            const double b = names[j].at_end ? names[j].x - names[j].text.size() * 7.0 : names[j].x;
            const bool apart = a >= b + names[j].text.size() * 7.0 || b >= a + width;
            EXPECT_TRUE(apart) << names[i].text << " over " << names[j].text;
        }
    }
    // Five frames alike are said once, counted.
    EXPECT_NE(svg.find(">Sony SIRC 20-bit address 0x01, command 0x15, extended 0x3C \u00d75  "
                       "(marks raised"),
              std::string::npos);
}

TEST(RenderSvg, TitleAndSubtitleFitTheirLineAndStayUtf8) {
    // Twelve different frames, and a long file name in Latin-1 (0xE9 is
    // "e" with an accent there, and no UTF-8).
    std::vector<std::string> frames_sent;
    for (uint32_t command = 0; command < 12; ++command) {
        frames_sent.push_back("nec:4:" + std::to_string(command));
    }
    LoadedSignal loaded;
    loaded.format = format_named("text");
    loaded.signal = presses(frames_sent);
    loaded.signal.carrier_hz = 38000;
    loaded.has_carrier = true;
    const std::string path = "/home/user/" + std::string(150, 'r') + "/t\xe9l\xe9.txt";
    std::string svg, why;
    ASSERT_TRUE(render_svg(path, loaded, identify_frames(loaded.signal), PlotOptions{}, svg, why));
    EXPECT_EQ(xml_errors(svg), "");
    auto line_of = [&](const char* start) {
        const size_t at = svg.find(start);
        if (at == std::string::npos) return std::string();
        const size_t text = svg.find('>', at) + 1;
        return svg.substr(text, svg.find("</text>", text) - text);
    };
    auto characters = [](const std::string& text) {
        size_t n = 0;
        for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // UTF-8
        return n;
    };
    // 15 px and 12 px text: at most about 8.5 and 6.5 px a character.
    const std::string title = line_of("font-size=\"15\"");
    const std::string subtitle = line_of("font-size=\"12\"");
    EXPECT_LE(characters(title) * 8.5, 1200.0) << title;
    EXPECT_NE(title.find("t\xef\xbf\xbdl\xef\xbf\xbd.txt: text sample file, carrier 38000 Hz"),
              std::string::npos)
        << title;
    EXPECT_LE(characters(subtitle) * 6.5, 1200.0) << subtitle;
    EXPECT_EQ(subtitle.find("NEC address 0x04, command 0x00; NEC address 0x04, command 0x01"), 0u)
        << subtitle;
    EXPECT_NE(subtitle.find(" more  (marks raised"), std::string::npos) << subtitle;
}

TEST(RenderSvg, AWindowDrawsOnlyItsRuns) {
    const LoadedSignal loaded = nec_file();
    PlotOptions options;
    options.has_start = true;
    options.start_ms = 9.5;  // inside the header space, which ends at 13.5 ms
    options.has_end = true;
    options.end_ms = 14.0;
    std::string svg, why;
    ASSERT_TRUE(render_svg("nec", loaded, identify_frames(loaded.signal), options, svg, why));
    EXPECT_EQ(xml_errors(svg), "");
    // The header space and the first bit's mark; the header mark is outside.
    EXPECT_EQ(count(svg, ">9000</text>"), 0u);
    EXPECT_EQ(count(svg, ">4500</text>"), 1u);
    EXPECT_EQ(count(svg, ">560</text>"), 1u);
    EXPECT_NE(svg.find(">10.0 ms</text>"), std::string::npos) << svg;
}

TEST(RenderSvg, RawSamplesShowTheCarrier) {
    LoadedSignal loaded;
    loaded.format = format_named("binary");
    loaded.capture = CaptureFacts{};
    loaded.capture->rate.per_us = 0.5f;  // 2 us a sample
    loaded.capture->rate.speed = 1;
    // 2 light, 2 dark, ...; then 8 dark, 4 light
    loaded.capture->samples = {0xCC, 0xCC, 0x00, 0xF0};
    PlotOptions options;
    options.raw = true;
    std::string svg, why;
    ASSERT_TRUE(render_svg("raw.bin", loaded, {}, options, svg, why)) << why;
    EXPECT_EQ(xml_errors(svg), "");
    // Each change of level is one vertical step: 7 in the first two bytes,
    // then dark to light and light to dark in the last.
    const size_t path = svg.find("class=\"samples\" d=\"");
    ASSERT_NE(path, std::string::npos);
    const std::string d = svg.substr(path, svg.find("\"/>", path) - path);
    EXPECT_EQ(count(d, "V"), 7u + 2u) << d;
}

TEST(RenderSvg, NothingToDrawIsSaid) {
    const LoadedSignal nec = nec_file();
    LoadedSignal empty;
    empty.format = format_named("text");
    PlotOptions raw;
    raw.raw = true;
    PlotOptions past;
    past.has_start = true;
    past.start_ms = 500;
    struct Case {
        const LoadedSignal& loaded;
        PlotOptions options;
        const char* why;
    } cases[] = {
        {empty, PlotOptions{}, "no marks or spaces to draw"},
        {nec, raw, "--raw draws the samples of a binary sample file only"},
        {nec, past, "nothing to draw between 500 and 67.98 ms: the signal lasts 67.98 ms"},
    };
    for (const Case& c : cases) {
        std::string svg, why;
        EXPECT_FALSE(render_svg("x", c.loaded, {}, c.options, svg, why));
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
