#include "irtool/render/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "irtool/render/escaping.h"
#include "irtool/render/report.h"
#include "irtool/render/svg_layout.h"

namespace {

using namespace picture;

void draw_runs(std::string& svg, const Layout& layout, const std::vector<uint32_t>& d,
               const std::vector<uint64_t>& t) {
    std::string wave;
    std::string labels;
    for (size_t i = 0; i < d.size(); ++i) {
        const bool mark = i % 2 == 0;
        const double y = mark ? HIGH_Y : LOW_Y;
        double best_width = 0, best_x = 0;
        int best_row = -1;
        for_each_piece(layout, double(t[i]), double(t[i + 1]), [&](int row, double a, double b) {
            const double top = layout.top(row);
            const double xa = layout.x(row, a), xb = layout.x(row, b);
            if (mark) {
                svg += printed(
                    "<rect class=\"mark\" x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\"/>\n",
                    xa, top + HIGH_Y, xb - xa, LOW_Y - HIGH_Y);
            }
            wave += printed("M%.2f %.1fH%.2f", xa, top + y, xb);
            // The edge into the next run, where it lies inside this row.
            if (b == double(t[i + 1]) && i + 1 < d.size() && b < layout.to_us) {
                wave += printed("V%.1f", top + (mark ? LOW_Y : HIGH_Y));
            }
            if (xb - xa > best_width) {
                best_width = xb - xa;
                best_x = (xa + xb) / 2;
                best_row = row;
            }
        });
        const std::string number = std::to_string(d[i]);
        if (best_row >= 0 && best_width >= number.size() * DIGIT_WIDTH + 4) {
            labels += printed("<text class=\"run %s\" x=\"%.2f\" y=\"%.1f\">%s</text>\n",
                              mark ? "m" : "s", best_x,
                              layout.top(best_row) + (HIGH_Y + LOW_Y) / 2 + 4, number.c_str());
        }
    }
    svg += "<path class=\"wave\" d=\"" + wave + "\"/>\n" + labels;
}

// A piece of a frame within one row, in pixels.
struct Piece {
    int row;
    double xa;
    double xb;
};

// Names `frame` above it: where it begins, in full or else by its short
// name ("Sony SIRC 20-bit"); failing that at the start of a row it goes on
// in; failing that ending at the right end of its first row. `names_end`
// holds, per row, the right end of the names drawn so far, which a name must
// neither overlap nor follow too closely. A frame with no room for a name is
// named in the subtitle only.
void name_frame(std::string& svg, const Layout& layout, const IdentifiedFrame& frame,
                const std::vector<Piece>& pieces, std::vector<double>& names_end) {
    if (pieces.empty()) return;
    const double right = MARGIN_LEFT + ROW_WIDTH;
    std::string short_name = frame.shown.title;
    if (!frame.shown.variant.empty() && frame.shown.variant != "standard") {
        short_name += " " + frame.shown.variant;
    }
    const std::string names[] = {frame.shown.summary, short_name};
    auto width = [](const std::string& name) { return name.size() * FRAME_CHAR_WIDTH; };
    auto fits = [&](const std::string& name, int row, double x) {
        return x >= MARGIN_LEFT && x + width(name) <= right && x >= names_end[row] + FRAME_TEXT_GAP;
    };
    auto draw = [&](const std::string& name, int row, double x, bool at_end) {
        svg += printed("<text class=\"frametext\" x=\"%.2f\" y=\"%.1f\"%s>", at_end ? right : x,
                       layout.top(row) + FRAME_TEXT_Y, at_end ? " text-anchor=\"end\"" : "") +
               xml_text(name) + "</text>\n";
        names_end[row] = x + width(name);
    };
    const Piece& first = pieces.front();
    for (const std::string& name : names) {
        if (fits(name, first.row, first.xa)) return draw(name, first.row, first.xa, false);
    }
    for (const std::string& name : names) {
        for (size_t i = 1; i < pieces.size(); ++i) {
            if (fits(name, pieces[i].row, pieces[i].xa)) {
                return draw(name, pieces[i].row, pieces[i].xa, false);
            }
        }
    }
    for (const std::string& name : names) {
        const double x = right - width(name);
        if (fits(name, first.row, x)) return draw(name, first.row, x, true);
    }
}

void draw_frames(std::string& svg, const Layout& layout, const std::vector<IdentifiedFrame>& frames,
                 bool symbols = true) {
    std::vector<double> names_end(static_cast<size_t>(layout.rows), 0.0);
    for (const IdentifiedFrame& frame : frames) {
        std::vector<Piece> pieces;
        for_each_piece(
            layout, double(frame.start_us), double(frame.end_us), [&](int row, double a, double b) {
                const double top = layout.top(row);
                const double xa = layout.x(row, a), xb = layout.x(row, b);
                // The bracket turns down where the frame begins and ends; a piece
                // that goes on in the next row is left open there.
                const double line = top + FRAME_LINE_Y, tick = line + 3;
                svg += printed(
                    "<path class=\"frame\" d=\"M%.2f %.1fV%.1fH%.2fV%.1f\" fill=\"none\"/>\n", xa,
                    a == double(frame.start_us) ? tick : line, line, xb,
                    b == double(frame.end_us) ? tick : line);
                pieces.push_back({row, xa, xb});
            });
        name_frame(svg, layout, frame, pieces, names_end);
        if (!symbols) continue;
        for (const FrameSymbol& symbol : frame.symbols) {
            const bool bit = symbol.label == "0" || symbol.label == "1";
            const char* kind = !bit ? "part" : symbol.label == "1" ? "b1" : "b0";
            // A symbol split across two rows is labelled once, on its wider piece.
            double best_width = 0, best_x = 0, best_top = 0;
            for_each_piece(layout, double(symbol.start_us), double(symbol.end_us),
                           [&](int row, double a, double b) {
                               const double top = layout.top(row);
                               const double xa = layout.x(row, a), xb = layout.x(row, b);
                               svg += printed(
                                   "<rect class=\"sym %s\" x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" "
                                   "height=\"%.1f\"/>\n",
                                   kind, xa, top + SYMBOL_TOP, xb - xa, SYMBOL_BOTTOM - SYMBOL_TOP);
                               if (xb - xa > best_width) {
                                   best_width = xb - xa;
                                   best_x = (xa + xb) / 2;
                                   best_top = top;
                               }
                           });
            if (best_width >= symbol.label.size() * 6.0 + 2) {
                svg += printed("<text class=\"symtext\" x=\"%.2f\" y=\"%.1f\">%s</text>\n", best_x,
                               best_top + SYMBOL_BOTTOM - 3, xml_text(symbol.label).c_str());
            }
        }
    }
}

// The runs of the window merged: every stretch of marks whose spaces are all
// shorter than `gap_us` is one raised burst, labelled with the number of
// runs in it where that fits. Returns the number of bursts.
size_t draw_overview(std::string& svg, const Layout& layout, const std::vector<uint32_t>& d,
                     double gap_us) {
    std::string wave;
    std::string labels;
    for (int row = 0; row < layout.rows; ++row) {
        const double y = layout.top(row) + LOW_Y;
        wave += printed("M%.2f %.1fH%.2f", layout.x(row, layout.row_start(row)), y,
                        layout.x(row, layout.row_end(row)));
    }
    size_t bursts = 0;
    double start = 0, end = 0;  // of the burst being gathered
    size_t runs = 0;            // its marks and the spaces between them
    auto draw = [&] {
        ++bursts;
        double best_width = 0, best_x = 0;
        int best_row = -1;
        for_each_piece(layout, start, end, [&](int row, double a, double b) {
            const double top = layout.top(row);
            double xa = layout.x(row, a), xb = layout.x(row, b);
            if (xb - xa < 0.5) xb = xa + 0.5;  // a lone short mark still shows
            svg += printed(
                "<rect class=\"mark\" x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\"/>\n", xa,
                top + HIGH_Y, xb - xa, LOW_Y - HIGH_Y);
            wave += printed("M%.2f %.1fV%.1fH%.2fV%.1f", xa, top + LOW_Y, top + HIGH_Y, xb,
                            top + LOW_Y);
            if (xb - xa > best_width) {
                best_width = xb - xa;
                best_x = (xa + xb) / 2;
                best_row = row;
            }
        });
        const std::string number = std::to_string(runs);
        if (best_row >= 0 && best_width >= number.size() * DIGIT_WIDTH + 4) {
            labels += printed("<text class=\"run m\" x=\"%.2f\" y=\"%.1f\">%s</text>\n", best_x,
                              layout.top(best_row) + (HIGH_Y + LOW_Y) / 2 + 4, number.c_str());
        }
    };
    uint64_t now = 0;
    bool open = false;
    size_t spaces_after = 0;  // spaces since the burst's last mark
    for (size_t i = 0; i < d.size(); ++i) {
        const double a = double(now);
        now += d[i];
        const double b = double(now);
        if (b <= layout.from_us) continue;
        if (a >= layout.to_us) break;
        if (i % 2 == 1) {
            spaces_after += open;
            continue;
        }
        if (open && a - end >= gap_us) {
            draw();
            open = false;
        }
        if (!open) {
            open = true;
            start = a;
            runs = 0;
            spaces_after = 0;
        }
        runs += 1 + spaces_after;
        spaces_after = 0;
        end = b;
    }
    if (open) draw();
    svg += "<path class=\"wave\" d=\"" + wave + "\"/>\n" + labels;
    return bursts;
}

void draw_samples(std::string& svg, const Layout& layout, const std::vector<uint8_t>& samples,
                  float rate) {
    const size_t count = samples.size() * 8;
    auto sample = [&](size_t k) { return (samples[k / 8] >> (7 - k % 8)) & 1; };
    std::string path;
    for (int row = 0; row < layout.rows; ++row) {
        const double top = layout.top(row);
        const double a = layout.row_start(row), b = layout.row_end(row);
        size_t k = static_cast<size_t>(std::max(0.0, std::floor(a * rate)));
        if (k >= count) break;
        int level = sample(k);
        path += printed("M%.2f %.1f", layout.x(row, a), top + (level ? HIGH_Y : LOW_Y));
        for (++k; k < count && k / rate < b; ++k) {
            const int next = sample(k);
            if (next == level) continue;
            path += printed("H%.2fV%.1f", layout.x(row, k / rate), top + (next ? HIGH_Y : LOW_Y));
            level = next;
        }
        path += printed("H%.2f", layout.x(row, std::min(b, count / double(rate))));
    }
    svg += "<path class=\"samples\" d=\"" + path + "\"/>\n";
}

// The runs between `from_us` and `to_us`, and the shortest of them.
size_t window_runs(const std::vector<uint32_t>& d, double from_us, double to_us,
                   uint32_t& shortest) {
    shortest = 0;
    size_t count = 0;
    uint64_t now = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        const uint64_t start = now;
        now += d[i];
        if (double(now) <= from_us || double(start) >= to_us || d[i] == 0) continue;
        ++count;
        if (shortest == 0 || d[i] < shortest) shortest = d[i];
    }
    return count;
}

uint64_t signal_end_us(const std::vector<uint32_t>& d) {
    uint64_t end_us = 0;
    for (uint32_t run : d) end_us += run;
    return end_us;
}

bool window(const PlotOptions& options, double end_us, double& from_us, double& to_us,
            std::string& why) {
    from_us = options.has_start ? std::max(0.0, options.start_ms * 1000) : 0;
    to_us = options.has_end ? std::min(end_us, options.end_ms * 1000) : end_us;
    if (end_us <= 0) {
        why = "no marks or spaces to draw";
        return false;
    }
    if (to_us <= from_us) {
        why = printed("nothing to draw between %g and %g ms: the signal lasts %g ms",
                      options.has_start ? options.start_ms : 0.0,
                      options.has_end ? options.end_ms : end_us / 1000, end_us / 1000);
        return false;
    }
    return true;
}

// Characters of UTF-8 text: every byte but the continuation bytes 10xxxxxx.
size_t characters(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The frames one after the other, a frame sent again at once counted
// ("NEC repeat \u00d72"), as many as the line holds, then the legend.
std::string frames_subtitle(const std::vector<IdentifiedFrame>& frames) {
    const std::string legend = "  (marks raised, spaces low, durations in \u00b5s)";
    const size_t room = static_cast<size_t>(ROW_WIDTH / SUBTITLE_CHAR_WIDTH) - characters(legend);
    std::vector<std::string> parts;
    for (size_t i = 0; i < frames.size();) {
        const std::string& summary = frames[i].shown.summary;
        size_t same = 1;
        while (i + same < frames.size() && frames[i + same].shown.summary == summary) {
            ++same;
        }
        parts.push_back(same == 1 ? summary : summary + " \u00d7" + std::to_string(same));
        i += same;
    }
    if (parts.empty()) return "no frame identified" + legend;
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string more = "; and " + std::to_string(parts.size() - i) + " more";
        const std::string next = (i == 0 ? "" : "; ") + parts[i];
        const bool last = i + 1 == parts.size();
        if (characters(text) + characters(next) + (last ? 0 : more.size()) > room) {
            text = i == 0 ? std::to_string(frames.size()) + " frames" : text + more;
            break;
        }
        text += next;
    }
    return text + legend;
}

// `path` cut at its start, behind "...", where the title line would not hold it.
std::string fitted_title(const std::string& path, const std::string& rest) {
    const size_t room = static_cast<size_t>(ROW_WIDTH / TITLE_CHAR_WIDTH);
    if (path.size() + rest.size() <= room || rest.size() + 3 >= room) return path + rest;
    size_t cut = path.size() - (room - rest.size() - 3);
    // Not inside a UTF-8 sequence: its continuation bytes are 10xxxxxx.
    while (cut < path.size() && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) ++cut;
    return "..." + path.substr(cut) + rest;
}

}  // namespace

size_t runs_in_window(const IrSignal& signal, const PlotOptions& options) {
    double from_us, to_us;
    std::string why;
    if (!window(options, double(signal_end_us(signal.durations_us)), from_us, to_us, why)) return 0;
    uint32_t shortest;
    return window_runs(signal.durations_us, from_us, to_us, shortest);
}

bool render_svg(const std::string& title, const LoadedSignal& loaded,
                const std::vector<IdentifiedFrame>& frames, const PlotOptions& options,
                std::string& svg, std::string& why, std::string* note) {
    svg.clear();
    if (note != nullptr) note->clear();
    std::string kind = std::string(": ") + loaded.format->title;
    if (loaded.has_carrier) {
        kind += printed(", carrier %ld Hz", static_cast<long>(stated_carrier(loaded)));
    }
    const CaptureFacts* capture = loaded.capture ? &*loaded.capture : nullptr;
    if (capture != nullptr && capture->decoder == CaptureDecoder::precise) {
        kind += printed(", duty cycle %.1f %%", loaded.duty_cycle * 100.0);
    }
    const std::string heading = fitted_title(title, kind);
    double from_us, to_us;
    if (options.raw) {
        if (capture == nullptr) {
            why = "--raw draws the samples of a binary sample file only";
            return false;
        }
        const float rate = capture->rate.per_us;
        const double end_us = capture->samples.size() * 8 / double(rate);
        if (!window(options, end_us, from_us, to_us, why)) return false;
        const Layout layout = make_layout(from_us, to_us, 2 * double(rate));
        header(svg, layout, heading,
               printed("samples at speed %ld, %.6f samples/us; light raised, dark low",
                       static_cast<long>(capture->rate.speed), double(rate)));
        draw_samples(svg, layout, capture->samples, rate);
        axis(svg, layout);
    } else {
        const std::vector<uint32_t>& d = loaded.signal.durations_us;
        if (!window(options, double(signal_end_us(d)), from_us, to_us, why)) return false;
        uint32_t shortest = 0;
        const size_t in_window = window_runs(d, from_us, to_us, shortest);
        if (in_window > MAX_PLOT_RUNS) {
            // As many rows as the picture holds; marks closer than 3 pixels
            // are one burst.
            const Layout layout = make_layout(from_us, to_us, 1e30);
            const double gap_us = 3 / layout.px_per_us;
            std::string bursts_svg;
            const size_t bursts = draw_overview(bursts_svg, layout, d, gap_us);
            size_t frames_in_window = 0;
            for (const IdentifiedFrame& frame : frames) {
                frames_in_window +=
                    double(frame.end_us) > from_us && double(frame.start_us) < to_us;
            }
            const std::string merged = printed(
                "%zu runs merged into %zu burst%s (marks less than %.3g ms apart joined); "
                "--start and --end draw a part run by run",
                in_window, bursts, bursts == 1 ? "" : "s", gap_us / 1000);
            header(svg, layout, heading,
                   printed("overview: %zu runs in %zu bursts, %zu frames identified", in_window,
                           bursts, frames_in_window));
            if (frames_in_window <= MAX_OVERVIEW_FRAMES) draw_frames(svg, layout, frames, false);
            svg += bursts_svg;
            axis(svg, layout);
            svg += "</svg>\n";
            if (note != nullptr) *note = merged;
            return true;
        }
        const std::vector<uint64_t> t = run_start_times(loaded.signal);
        const Layout layout = make_layout(from_us, to_us, SHORTEST_RUN_PX / std::max(1u, shortest));
        header(svg, layout, heading, frames_subtitle(frames));
        draw_frames(svg, layout, frames);
        draw_runs(svg, layout, d, t);
        axis(svg, layout);
    }
    svg += "</svg>\n";
    return true;
}
