#include "irtool/formats/remote.h"

#include <algorithm>

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/readings.h"

bool code_signal(const RemoteCode& code, LoadedSignal& out, IrError& error) {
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
    const std::vector<uint32_t>& durations = code.durations_us;
    if (durations.empty()) {
        return fail(error, code.line, "code " + escape_controls(code.name) + " has no durations");
    }
    if (std::find(durations.begin(), durations.end(), 0u) == durations.end()) {
        // Mark first and alternating, none of 0: the runs as they are.
        out.signal.durations_us = durations;
        return true;
    }
    RunBuilder runs;
    for (size_t i = 0; i < durations.size(); ++i) runs.add(i % 2 == 0 ? 1 : 0, durations[i]);
    if (runs.finish(out, error)) return true;
    return fail(error, code.line, which + error.what);
}

bool take_remote_code(const RemoteRead& remote, const std::string& wanted, LoadedSignal& out,
                      IrError& error) {
    const std::vector<RemoteCode>& codes = remote.codes;
    if (codes.empty()) return fail(error, remote.last_line, "the remote has no code");
    const RemoteCode* chosen = &codes.front();
    std::vector<std::string> notes = remote.notes;
    if (!wanted.empty()) {
        std::vector<const RemoteCode*> named;
        for (const RemoteCode& code : codes) {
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
    return take_remote_code(remote, request.code, out, error);
}

bool is_code_name(std::string_view name) {
    bool word = !name.empty();
    for (char c : name) word = word && c > ' ' && c < 0x7F && c != '#';
    return word;
}
