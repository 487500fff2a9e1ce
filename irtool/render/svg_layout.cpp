#include "irtool/render/svg_layout.h"

#include <cmath>

#include "irtool/render/escaping.h"

namespace picture {

Layout make_layout(double from_us, double to_us, double wanted_px_per_us) {
    Layout layout{from_us, to_us, 0, 1};
    const double span = to_us - from_us;
    layout.px_per_us = std::clamp(wanted_px_per_us, ROW_WIDTH / span, MAX_ROWS * ROW_WIDTH / span);
    layout.rows =
        std::max(1, static_cast<int>(std::ceil(span * layout.px_per_us / ROW_WIDTH - 1e-9)));
    return layout;
}

void axis(std::string& svg, const Layout& layout) {
    // The smallest step of 1, 2 or 5 times a power of ten that leaves 80 px
    // between two ticks.
    double step_ms = 0;
    for (double power = 0.001; step_ms == 0; power *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            if (factor * power * 1000 * layout.px_per_us >= 80) {
                step_ms = factor * power;
                break;
            }
        }
    }
    const int decimals = step_ms >= 1 ? 0 : step_ms >= 0.1 ? 1 : step_ms >= 0.01 ? 2 : 3;
    for (int row = 0; row < layout.rows; ++row) {
        const double y = layout.top(row) + AXIS_Y;
        svg +=
            printed("<line class=\"axis\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                    layout.x(row, layout.row_start(row)), y, layout.x(row, layout.row_end(row)), y);
        const double first = std::ceil(layout.row_start(row) / 1000 / step_ms - 1e-9);
        for (double n = first; n * step_ms * 1000 <= layout.row_end(row) + 1e-6; n += 1) {
            const double x = layout.x(row, n * step_ms * 1000);
            const double ms = n * step_ms + 0.0;  // never "-0"

            svg += printed(
                "<line class=\"axis\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
                "<text class=\"tick\" x=\"%.1f\" y=\"%.1f\">%.*f ms</text>\n",
                x, y, x, y + 6, x, y + 18, decimals, std::fabs(ms) < 1e-12 ? 0.0 : ms);
        }
    }
}

void header(std::string& svg, const Layout& layout, const std::string& title,
            const std::string& subtitle) {
    const double width = MARGIN_LEFT + ROW_WIDTH + MARGIN_RIGHT;
    const double height = TITLE_HEIGHT + layout.rows * ROW_HEIGHT + 8;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += printed(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n",
        width, height, width, height);
    svg +=
        "<style>\n"
        ".axis{stroke:#555;stroke-width:1}\n"
        ".tick{font-size:11px;fill:#444;text-anchor:middle}\n"
        ".mark{fill:#d6e4fa;stroke:none}\n"
        ".wave{fill:none;stroke:#1d4f9f;stroke-width:1.5}\n"
        ".samples{fill:none;stroke:#1d4f9f;stroke-width:1}\n"
        ".run{font-size:11px;text-anchor:middle}\n"
        ".run.m{fill:#123a7a}.run.s{fill:#777}\n"
        ".frame{stroke:#b35900;stroke-width:1.5}\n"
        ".frametext{font-size:12px;font-weight:bold;fill:#b35900}\n"
        ".sym{stroke:#bbb;stroke-width:0.5}\n"
        ".sym.b0{fill:#f0f0f0}.sym.b1{fill:#ffe2a8}.sym.part{fill:#dcefdc}\n"
        ".symtext{font-size:10px;text-anchor:middle;fill:#333}\n"
        "</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + printed("%.0f", MARGIN_LEFT) + "\" y=\"22\" font-size=\"15\">" +
           xml_text(title) + "</text>\n";
    svg += "<text x=\"" + printed("%.0f", MARGIN_LEFT) +
           "\" y=\"42\" font-size=\"12\" fill=\"#444\">" + xml_text(subtitle) + "</text>\n";
}

}  // namespace picture
