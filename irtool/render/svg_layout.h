// The geometry of quivox-ir's picture: rows of a fixed width one above the
// other, the window of the signal mapped onto them, and the parts every
// picture has (the header with its title, the time axis).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

// Kept in a namespace of their own: the names are short, and only the
// picture's files use them.
namespace picture {

// Pixels. The picture is cut into rows of ROW_WIDTH, one above the other, so
// that it reads in a browser window without scrolling sideways.
constexpr double MARGIN_LEFT = 40;
constexpr double MARGIN_RIGHT = 30;
constexpr double ROW_WIDTH = 1200;
constexpr double TITLE_HEIGHT = 56;
constexpr double ROW_HEIGHT = 136;
constexpr int MAX_ROWS = 30;
// Within a row, from its top:
constexpr double FRAME_TEXT_Y = 12;
constexpr double FRAME_LINE_Y = 16;
constexpr double SYMBOL_TOP = 20;
constexpr double SYMBOL_BOTTOM = 34;
constexpr double HIGH_Y = 44;  // a mark
constexpr double LOW_Y = 94;   // a space
constexpr double AXIS_Y = 104;
// A run is labelled when its number fits; about this many pixels a digit
// at 11 px.
constexpr double DIGIT_WIDTH = 6.6;
// The shortest run should be about this wide, if the rows allow it.
constexpr double SHORTEST_RUN_PX = 36;
// Widths of a character, generous so that estimated text is never wider on
// screen: a frame's name (bold, 12 px), the subtitle (12 px), the title (15 px).
constexpr double FRAME_CHAR_WIDTH = 7.6;
constexpr double SUBTITLE_CHAR_WIDTH = 6.6;
constexpr double TITLE_CHAR_WIDTH = 8.6;
// The least room between two frames' names in a row.
constexpr double FRAME_TEXT_GAP = 8;
// An overview brackets and names the frames only up to this many.
constexpr size_t MAX_OVERVIEW_FRAMES = 200;

// Maps microseconds of the window to rows and pixels.
struct Layout {
    double from_us;
    double to_us;
    double px_per_us;
    int rows;

    double row_span_us() const { return ROW_WIDTH / px_per_us; }
    double row_start(int row) const { return from_us + row * row_span_us(); }
    double row_end(int row) const { return std::min(to_us, row_start(row + 1)); }
    double x(int row, double us) const { return MARGIN_LEFT + (us - row_start(row)) * px_per_us; }
    double top(int row) const { return TITLE_HEIGHT + row * ROW_HEIGHT; }
    int row_of(double us) const {
        const int row = static_cast<int>((us - from_us) / row_span_us());
        return std::clamp(row, 0, rows - 1);
    }
};

// A layout of the window from `from_us` to `to_us` at about
// `wanted_px_per_us`, held to between one row and MAX_ROWS rows.
Layout make_layout(double from_us, double to_us, double wanted_px_per_us);

// Calls `draw(row, a, b)` for every row piece of [start, end] inside the window.
template <typename Draw>
void for_each_piece(const Layout& layout, double start, double end, Draw draw) {
    start = std::max(start, layout.from_us);
    end = std::min(end, layout.to_us);
    if (end <= start) return;
    for (int row = layout.row_of(start); row < layout.rows; ++row) {
        const double a = std::max(start, layout.row_start(row));
        const double b = std::min(end, layout.row_end(row));
        if (b > a) draw(row, a, b);
        if (end <= layout.row_end(row)) break;
    }
}

// The time axis of every row, ticked every 1, 2 or 5 times a power of ten
// of milliseconds.
void axis(std::string& svg, const Layout& layout);
// The XML declaration, the <svg> element sized to the layout, its style,
// and the title and subtitle lines.
void header(std::string& svg, const Layout& layout, const std::string& title,
            const std::string& subtitle);

}  // namespace picture
