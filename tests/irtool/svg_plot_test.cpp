#include "irtool/svg_plot.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "irtool/encoders.h"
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
    FrameFields nec;
    nec.address = 0x04;
    nec.command = 0x08;
    LoadedSignal loaded;
    loaded.kind = FileKind::text;
    loaded.signal = encode_signal({nec});
    loaded.has_carrier = true;
    loaded.carrier = 38000;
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

TEST(RenderSvg, AWindowDrawsOnlyItsRuns) {
    const LoadedSignal loaded = nec_file();
    PlotOptions options;
    options.has_from = true;
    options.from_ms = 9.5;  // inside the header space, which ends at 13.5 ms
    options.has_to = true;
    options.to_ms = 14.0;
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
    loaded.kind = FileKind::binary;
    loaded.rate = 0.5f;  // 2 us a sample
    loaded.speed = 1;
    loaded.samples = {0xCC, 0xCC, 0x00, 0xF0};  // 2 light, 2 dark, ...; then 8 dark, 4 light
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
    empty.kind = FileKind::text;
    PlotOptions raw;
    raw.raw = true;
    PlotOptions past;
    past.has_from = true;
    past.from_ms = 500;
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
