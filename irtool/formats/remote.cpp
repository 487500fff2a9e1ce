#include "irtool/formats/remote.h"

#include <algorithm>

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/readings.h"

namespace {

// As code_signal, but a code whose runs hold no pulse fails with what
// mending them found alone, and `mended` false.
bool code_signal_of(RemoteCode& code, LoadedSignal& out, IrError& error, bool& mended) {
    mended = true;
    const std::string which = "code " + escape_controls(code.name) + ": ";
    if (!code.error.empty()) return fail(error, code.line, which + code.error);
    if (code.is_reading()) {
        std::string why;
        if (!render_reading(code.reading, out.signal, why)) {
            return fail(error, code.line, which + why);
        }
        out.has_carrier = out.signal.carrier_hz != 0;
        return true;
    }
    out.duty_cycle = code.duty_cycle;
    if (code.carrier_hz != 0) {
        out.signal.carrier_hz = code.carrier_hz;
        out.has_carrier = true;
    }
    std::vector<uint32_t>& durations = code.durations_us;
    if (durations.empty()) {
        return fail(error, code.line, "code " + escape_controls(code.name) + " has no durations");
    }
    if (std::find(durations.begin(), durations.end(), 0u) == durations.end()) {
        // Mark first and alternating, none of 0: the runs as they are,
        // taken rather than copied (a remote's one code may be 16 MiB).
        out.signal.durations_us = std::move(durations);
        return true;
    }
    RunBuilder runs;
    for (size_t i = 0; i < durations.size(); ++i) runs.add(i % 2 == 0 ? 1 : 0, durations[i]);
    mended = runs.finish(out, error);
    return mended;
}

}  // namespace

bool code_signal(RemoteCode& code, LoadedSignal& out, IrError& error) {
    bool mended = true;
    if (code_signal_of(code, out, error, mended)) return true;
    if (mended) return false;
    return fail(error, code.line, "code " + escape_controls(code.name) + ": " + error.what);
}

bool take_remote_code(RemoteRead& remote, const std::string& wanted, LoadedSignal& out,
                      IrError& error, bool every_code) {
    std::vector<RemoteCode>& codes = remote.codes;
    if (codes.empty()) return fail(error, remote.last_line, "the remote has no code");
    if (every_code && wanted.empty()) {
        // The signal is the first code that can be read; the file fails
        // only where none can.
        std::vector<std::string> notes = remote.notes;
        for (RemoteCode& code : codes) {
            LoadedSignal one;
            IrError why;
            const std::string name = escape_controls(code.name);
            bool mended = true;
            if (!code_signal_of(code, one, why, mended)) {
                notes.push_back(
                    "code " + name + " left out: " +
                    (why.line > 0 ? "line " + std::to_string(why.line) + ": " : std::string()) +
                    why.what);
                continue;
            }
            for (const std::string& note : one.notes) notes.push_back("code " + name + ": " + note);
            if (out.codes.empty()) {
                out.signal = one.signal;
                out.has_carrier = one.has_carrier;
                out.duty_cycle = one.duty_cycle;
            }
            out.codes.push_back({code.name, std::move(one.signal.durations_us)});
        }
        if (out.codes.empty()) return fail(error, remote.last_line, "no code of the remote holds a pulse");
        out.notes.insert(out.notes.end(), notes.begin(), notes.end());
        return true;
    }
    RemoteCode* chosen = &codes.front();
    std::vector<std::string> notes = remote.notes;
    if (!wanted.empty()) {
        std::vector<RemoteCode*> named;
        for (RemoteCode& code : codes) {
            if (code.name == wanted) named.push_back(&code);
        }
        if (named.empty()) {
            std::vector<std::string> names;
            for (const RemoteCode& code : codes) {
                const std::string shown = "'" + escape_controls(code.name) + "'";
                if (std::find(names.begin(), names.end(), shown) == names.end()) {
                    names.push_back(shown);
                }
            }
            return fail(error, remote.last_line,
                        "no code named " + escape_controls(wanted) + "; its " +
                            (names.size() == 1 ? std::string("one code is named ")
                                               : std::to_string(names.size()) +
                                                     " names are ") +
                            join_words(names, ", "));
        }
        chosen = named.front();
        if (named.size() > 1) {
            std::vector<std::string> lines;
            for (const RemoteCode* code : named) lines.push_back(std::to_string(code->line));
            notes.push_back(std::to_string(named.size()) + " codes are named " +
                            escape_controls(wanted) + " (lines " + join_words(lines, ", ") +
                            "); the first read");
        }
    } else if (codes.size() > 1) {
        notes.push_back(std::to_string(codes.size()) + " codes; the first, " +
                        escape_controls(chosen->name) + ", read");
    }
    if (!code_signal(*chosen, out, error)) return false;
    out.notes.insert(out.notes.begin(), notes.begin(), notes.end());
    return true;
}

bool read_remote_code(bool (*read_remote)(std::string_view, RemoteRead&), std::string_view content,
                      const ReadRequest& request, LoadedSignal& out, IrError& error) {
    RemoteRead remote;
    if (!read_remote(content, remote)) {
        error = remote.error;
        return false;
    }
    return take_remote_code(remote, request.code, out, error, request.every_code);
}

bool is_code_name(std::string_view name) {
    bool word = !name.empty();
    for (char c : name) word = word && c > ' ' && c < 0x7F && c != '#';
    return word;
}
