/*
 * Measures identification in three passes: a table of protocols against distortions, the frames of
 * each chosen protocol read by the other protocols' readers, and signals of random runs. In each
 * pass a case seeds its own generator, draws a signal, and compares the frames found with those
 * the signal is known to hold. Jobs run on several threads but write only to their own slots,
 * which are added up in order after the threads have joined, so the totals do not depend on the
 * thread count. The text is then built from the finished totals, with columns in the order of the
 * distortion table.
 */
#include "robustness/scoreboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <map>
#include <thread>

#include "sampling/calibration.h"

namespace {

// A carrier of 0 gives a period of 0 rather than a division by zero, and so a stretch of 0.
double carrier_period_us(const Rendering& press) {
    return press.carrier_hz == 0 ? 0 : 1e6 / press.carrier_hz;
}

uint32_t receiver_stretch(const Rendering& press, double most_periods, Random& random) {
    return static_cast<uint32_t>(
        std::lround(random.uniform(0, most_periods) * carrier_period_us(press)));
}

// A spurious run of 50 to 350 us; the margin of dark before and after the
// press where a spurious mark may fall too.
constexpr uint32_t GLITCH_MARGIN_US = 10000;
Durations one_glitch(const Durations& d, Random& random) {
    return insert_glitch(d, static_cast<uint32_t>(random.between(50, 350)), GLITCH_MARGIN_US,
                         random);
}

Durations on_grid(const Durations& d, double step_us, Random& random) {
    return quantise(d, step_us, random.uniform(0, step_us));
}

// The speeds the recorder runs at: about 1 to 3 us a sample, as real parallel
// ports take one (the default figure 25584 is 1.675 us).
double recorder_sample_us(Random& random) {
    const uint32_t speed = static_cast<uint32_t>(random.between(15000, 46000));
    return 1.0 / samples_per_usec(speed);
}

// The field's usual tolerance, in the order a signal meets them: the
// remote's clock, a glitch in the air, the receiver, its edges, the recorder.
Durations usual_tolerance(const Rendering& press, Random& random) {
    // Every step draws from the same generator, so adding, dropping or moving one changes the
    // draws of all that follow, and with them the figures for a given seed.
    Durations d = scale_clock(press.durations_us, random.uniform(0.95, 1.05));
    d = one_glitch(d, random);
    d = stretch_marks(d, receiver_stretch(press, 3, random));
    d = jitter_edges(d, 30, random);
    return on_grid(d, 50, random);
}

std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so that the positions still to come are not shifted by the commas
    // already put in: 1234567 becomes 1234,567 and then 1,234,567. The loop stops at three digits
    // or fewer, so no comma leads.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// Tenths of a per cent, rounded down, so that 99.95 % shows as 99.9: "100"
// only when every signal was right.
std::string share(const Cell& cell) {
    if (cell.signals == 0) return "-";
    if (cell.right == cell.signals) return "100";
    // Integer division does the rounding down: 2 right of 3 gives 666 tenths, shown as "66.6". The
    // cell without signals has to be dealt with before this division.
    const uint64_t tenths = uint64_t(cell.right) * 1000 / cell.signals;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

using Claims = std::map<std::string, size_t>;

void add_claims(Claims& into, const Claims& from) {
    for (const auto& [name, count] : from) into[name] += count;
}

// Runs job(0) to job(count - 1) on `threads` threads; each case draws from
// its own seed, so the result does not depend on which thread runs it.
template <typename Job>
void run_jobs(size_t count, size_t threads, Job job) {
    // The threads share this counter, and each takes the next number when it is done with its
    // last, so slow jobs do not hold up a fixed share of the others. Which thread gets which job
    // is not settled, so a job must write only to places that belong to its number.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t n = next++; n < count; n = next++) job(n);
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too; 0 or 1 threads start no other.
    for (size_t t = 1; t < std::max<size_t>(threads, 1); ++t) pool.emplace_back(work);
    work();
    // The workers hold references to the counter and the job on this stack, so all of them must
    // end before the function returns. The join also makes their results visible to the caller's
    // adding up.
    for (std::thread& t : pool) t.join();
}

// Whether `frames` hold `frame`, or another protocol's reading of its runs.
bool holds(const std::vector<Frame>& frames, const Frame& frame) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const Frame& f) { return same_signal(f, frame); });
}

// The frames of `found` that `sent` does not hold, counted by protocol into
// `claims`.
size_t count_false(const std::vector<Frame>& found, const std::vector<Frame>& sent,
                   Claims& claims) {
    size_t count = 0;
    for (const Frame& frame : found) {
        // The sent frames are not used up by a match: several found copies of one sent frame all
        // pass, while a wrong frame found twice counts twice.
        if (holds(sent, frame)) continue;
        ++claims[frame.reading.protocol];
        ++count;
    }
    return count;
}

ClaimCounts most_first(const Claims& claims) {
    ClaimCounts counts(claims.begin(), claims.end());
    // The map hands over its entries in order of name, and a stable sort keeps that order among
    // equal counts, so the text is the same on each run.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

std::string claims_text(const ClaimCounts& counts) {
    if (counts.empty()) return "";
    std::string text = " (";
    for (size_t n = 0; n < counts.size(); ++n) {
        text += (n == 0 ? "" : ", ") + counts[n].first + " " + grouped(counts[n].second);
    }
    return text + ")";
}

// A press of the frames `distortion` wants.
Rendering press_for(const Frame& frame, const Distortion& distortion) {
    // A distortion with a press of 0 wants a signal longer than 1,024 durations, and how many
    // copies that takes depends on the protocol. The copies are doubled until the length passes
    // the limit: if each copy held 68 durations, 2, 4 and 8 copies would fall short and 16 would
    // give 1,088.
    if (distortion.press != 0) return render_press(frame, distortion.press);
    constexpr size_t LIMIT = 1024;
    size_t frames = 2;
    Rendering press = render_press(frame, frames);
    while (press.durations_us.size() <= LIMIT) {
        const size_t had = press.durations_us.size();
        press = render_press(frame, frames *= 2);
        // Without this the loop would never end for a protocol whose press stays the same length
        // however many copies are asked for.
        if (press.durations_us.size() == had) break;  // a press that does not grow
    }
    return press;
}

std::vector<size_t> chosen_rows(const ScoreboardOptions& options) {
    const std::vector<std::string>& all = protocol_rows();
    std::vector<size_t> chosen;
    // Walks the protocols rather than the names asked for, so the rows keep the protocols' order,
    // a name given twice yields one row, and a name that matches no protocol yields none.
    for (size_t n = 0; n < all.size(); ++n) {
        if (options.rows.empty() ||
            std::find(options.rows.begin(), options.rows.end(), all[n]) != options.rows.end()) {
            chosen.push_back(n);
        }
    }
    return chosen;
}

void run_noise(const ScoreboardOptions& options, Scoreboard& board) {
    // Every duration that some protocol's frame holds, and every carrier.
    Claims claims;
    std::vector<uint32_t> nominal, carriers;
    // One generator serves all the rows in turn, and the loop takes every protocol whatever rows
    // were chosen, so the noise signals are the same for a partial run as for a full one.
    Random draw(case_seed(options.seed, "random runs", "nominal", 0));
    for (size_t row = 0; row < protocol_rows().size(); ++row) {
        const Rendering press = render_press(random_frame(row, draw), 1);
        nominal.insert(nominal.end(), press.durations_us.begin(), press.durations_us.end());
        carriers.push_back(press.carrier_hz);
    }
    std::sort(nominal.begin(), nominal.end());
    // With duplicates gone, each distinct duration is equally likely to be drawn, however many
    // protocols use it.
    nominal.erase(std::unique(nominal.begin(), nominal.end()), nominal.end());
    // In blocks of signals, each counted apart and added up in order.
    constexpr size_t BLOCK = 1000;
    // Rounds up, so that 1,500 signals make two blocks, the second of 500; the inner loop's bound
    // cuts that last block short.
    const size_t blocks = (options.noise_signals + BLOCK - 1) / BLOCK;
    std::vector<size_t> counts(blocks, 0);
    std::vector<Claims> block_claims(blocks);
    run_jobs(blocks, options.threads, [&](size_t b) {
        for (size_t n = b * BLOCK; n < std::min(options.noise_signals, (b + 1) * BLOCK); ++n) {
            // The number is the signal's place in the whole run, not in its block, so the block
            // size does not affect what is drawn.
            Random random(case_seed(options.seed, "random runs", "", n));
            const Durations runs = random_runs(nominal, random);
            const uint32_t carrier = carriers[random.below(carriers.size())];
            // Nothing was sent, so each frame identified here counts as false.
            counts[b] += count_false(identify(runs, carrier), {}, block_claims[b]);
        }
    });
    for (size_t b = 0; b < blocks; ++b) {
        board.noise_false_frames += counts[b];
        add_claims(claims, block_claims[b]);
    }
    board.noise_signals = options.noise_signals;
    board.noise_claims = most_first(claims);
}

void run_cross(const ScoreboardOptions& options, const std::vector<size_t>& chosen,
               Scoreboard& board) {
    std::vector<size_t> falses(chosen.size(), 0), readings(chosen.size(), 0);
    std::vector<Claims> row_claims(chosen.size());
    run_jobs(chosen.size(), options.threads, [&](size_t r) {
        const size_t row = chosen[r];
        for (size_t n = 0; n < options.cross_frames; ++n) {
            Random random(case_seed(options.seed, protocol_rows()[row], "cross", n));
            const Frame frame = random_frame(row, random);
            const Rendering press = render_press(frame, 1);
            const Durations bent = usual_tolerance(press, random);
            // What the press holds: its frames and the protocols that
            // identification finds reading the same runs.
            std::vector<Frame> held = identify(press.durations_us, press.carrier_hz);
            // The frames rendered are added as well, so that a reading of what was sent is not
            // called false even where identification missed it in the clean press.
            held.insert(held.end(), press.frames.begin(), press.frames.end());
            const size_t own = reader_of(frame);
            // Both signals are judged against what the clean press holds, so a frame that appears
            // only once the press is bent counts as false.
            for (const Durations* signal : {&press.durations_us, &bent}) {
                const std::vector<std::vector<Frame>> found =
                    read_by_each(*signal, press.carrier_hz);
                for (size_t reader = 0; reader < found.size(); ++reader) {
                    // The protocol's own reader is left out of both counts. With 150 readers, each
                    // frame adds 2 x 149 = 298 readings.
                    if (reader == own) continue;
                    falses[r] += count_false(found[reader], held, row_claims[r]);
                    ++readings[r];
                }
            }
        }
    });
    Claims claims;
    for (size_t r = 0; r < chosen.size(); ++r) {
        board.cross_false_frames += falses[r];
        board.cross_readings += readings[r];
        add_claims(claims, row_claims[r]);
    }
    board.cross_claims = most_first(claims);
}

}  // namespace

const std::vector<Distortion>& distortions() {
    // The order here is the order of the columns in the cells and in the text. A column's name
    // also goes into the seed of its cases, so renaming one changes its draws.
    static const std::vector<Distortion> table{
        {"clean", "as rendered", 1, [](const Rendering& p, Random&) { return p.durations_us; }},
        {"stretch", "marks longer and spaces shorter by 0 to 5 carrier periods", 1,
         [](const Rendering& p, Random& r) {
             return stretch_marks(p.durations_us, receiver_stretch(p, 5, r));
         }},
        {"clock", "every duration times 0.9 to 1.1", 1,
         [](const Rendering& p, Random& r) {
             return scale_clock(p.durations_us, r.uniform(0.9, 1.1));
         }},
        {"50 us", "edges on a grid of 50 us", 1,
         [](const Rendering& p, Random& r) { return on_grid(p.durations_us, 50, r); }},
        {"sample", "edges on a grid of one sample at 15000 to 46000 (1 to 3 us)", 1,
         [](const Rendering& p, Random& r) {
             return on_grid(p.durations_us, recorder_sample_us(r), r);
         }},
        {"jitter", "each edge moved by up to 30 us either way", 1,
         [](const Rendering& p, Random& r) { return jitter_edges(p.durations_us, 30, r); }},
        {"glitch",
         "a spurious run of 50 to 350 us inside a run, or a spurious mark up to 10 ms before or "
         "after the frame",
         1, [](const Rendering& p, Random& r) { return one_glitch(p.durations_us, r); }},
        {"first lost", "a press of two frames without its first mark", 2,
         [](const Rendering& p, Random&) { return drop_first_mark(p.durations_us); }},
        {"early end", "a press of two frames that ends inside the second", 2,
         [](const Rendering& p, Random& r) {
             // The bounds leave out both the start of the last copy and the end of the press, so
             // the cut falls strictly inside that copy: from 108,000 to 176,000 us it would be
             // drawn from 108,001 to 175,999.
             const std::vector<double> edges = edges_of(p.durations_us);
             const int64_t start = std::llround(edges[p.frame_starts.back()]);
             const int64_t end = std::llround(edges.back());
             return end_at(p.durations_us, static_cast<uint64_t>(r.between(start + 1, end - 1)));
         }},
        {"1024 cut", "a press held past 1,024 durations, cut there", 0,
         [](const Rendering& p, Random&) { return cut_at(p.durations_us, 1024); }},
        {"usual",
         "the usual tolerance: clock 0.95 to 1.05, a glitch, stretch up to 3 periods, jitter, "
         "50 us grid",
         1, usual_tolerance},
    };
    return table;
}

Durations random_runs(const std::vector<uint32_t>& nominal_us, Random& random) {
    // Twice a number plus one is always odd, and since runs alternate from a mark, an odd count
    // ends with a mark.
    const size_t count = 2 * static_cast<size_t>(random.between(0, 63)) + 1;
    Durations runs;
    runs.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        double us;
        if (!nominal_us.empty() && random.below(2) == 0) {
            us = nominal_us[random.below(nominal_us.size())] * random.uniform(0.7, 1.3);
        } else {
            // The exponent is drawn evenly, so each ratio of durations gets its equal share: the
            // middle of the range is 1,000 us, with as many draws from 50 us to there as from
            // there to 20 ms.
            us = 50 * std::exp(random.uniform(0, std::log(20000.0 / 50)));
        }
        runs.push_back(static_cast<uint32_t>(std::max(1L, std::lround(us))));
    }
    return runs;
}

Scoreboard run_scoreboard(const ScoreboardOptions& options) {
    Scoreboard board;
    Claims claims;
    const std::vector<size_t> chosen = chosen_rows(options);
    const std::vector<Distortion>& columns = distortions();
    for (size_t row : chosen) {
        board.rows.push_back(protocol_rows()[row]);
        // All cells are made before the jobs start, because each job keeps a reference to its cell
        // and a growing vector would move them.
        board.cells.emplace_back(columns.size());
    }
    // One job a cell, its false frames counted apart and added up in order.
    std::vector<Claims> cell_claims(chosen.size() * columns.size());
    run_jobs(cell_claims.size(), options.threads, [&](size_t job) {
        // Jobs run through the columns of one row before the next: with 11 columns, job 25 is row
        // 2, column 3.
        const size_t r = job / columns.size(), c = job % columns.size();
        const size_t row = chosen[r];
        const std::string& name = protocol_rows()[row];
        Cell& cell = board.cells[r][c];
        for (size_t n = 0; n < options.frames; ++n) {
            // One generator draws the frame first and then its distortion. As the column is part
            // of the seed, two columns are tested on different frames of the same protocol.
            Random random(case_seed(options.seed, name, columns[c].name, n));
            const Frame frame = random_frame(row, random);
            const Rendering press = press_for(frame, columns[c]);
            const std::vector<Frame> found =
                identify(columns[c].apply(press, random), press.carrier_hz);
            ++cell.signals;
            if (holds(found, frame)) ++cell.right;
            // Compared with the copies in the press as rendered, before it was bent. One signal
            // can count as right and still add false frames, if identification finds others beside
            // the one sent.
            cell.false_frames += count_false(found, press.frames, cell_claims[job]);
        }
    });
    for (const Claims& c : cell_claims) add_claims(claims, c);
    board.table_claims = most_first(claims);
    run_cross(options, chosen, board);
    run_noise(options, board);
    return board;
}

std::string scoreboard_text(const Scoreboard& board, const ScoreboardOptions& options) {
    const std::vector<Distortion>& columns = distortions();
    std::string text = "Identified as sent, per cent of " + grouped(options.frames) +
                       " random frames per protocol and distortion (seed " +
                       std::to_string(options.seed) + ")\n\n| protocol |";
    std::string rule = "|---|";
    for (const Distortion& d : columns) {
        text += std::string(" ") + d.name + " |";
        rule += "--:|";
    }
    text += "\n" + rule + "\n";
    // Summed by column while the rows are written, for the line of totals that closes the table.
    std::vector<size_t> false_frames(columns.size(), 0);
    for (size_t r = 0; r < board.rows.size(); ++r) {
        text += "| " + board.rows[r] + " |";
        for (size_t c = 0; c < columns.size(); ++c) {
            text += " " + share(board.cells[r][c]) + " |";
            false_frames[c] += board.cells[r][c].false_frames;
        }
        text += "\n";
    }
    text += "| false frames |";
    for (size_t count : false_frames) text += " " + grouped(count) + " |";
    text += "\n\n";
    for (const Distortion& d : columns) text += std::string(d.name) + ": " + d.legend + "\n";
    text += "false frames: frames identified that the press did not hold, over all its rows" +
            claims_text(board.table_claims) + "\n\n";
    text += "False frames in " + grouped(board.noise_signals) +
            " signals of random runs: " + grouped(board.noise_false_frames) +
            claims_text(board.noise_claims) + "\n";
    text += "False frames when " + std::to_string(board.rows.size()) +
            " protocols' frames, clean and within the usual tolerance, are read by each other "
            "protocol's reading: " +
            grouped(board.cross_false_frames) + " in " + grouped(board.cross_readings) +
            " readings" + claims_text(board.cross_claims) + "\n";
    return text;
}
