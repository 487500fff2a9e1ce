#include "irtool/formats/remote.h"

#include <algorithm>

#include "irtool/formats/exchange_text.h"

namespace {

// The runs of `code`, mended into `out`'s signal with a note for each kind
// of change; false, with `error`, when it has no durations or no pulse.
bool mend_code(RemoteCode& code, LoadedSignal& out, IrError& error) {
    std::vector<uint32_t>& durations = code.durations_us;
    if (durations.empty()) {
        return fail(error, code.line, "code " + escape_controls(code.name) + " has no durations");
    }
    if (std::find(durations.begin(), durations.end(), 0u) == durations.end()) {
        // Mark first and alternating, none of 0: the runs as they are.
        out.signal.durations_us = std::move(durations);
        return true;
    }
    RunBuilder runs;
    for (size_t i = 0; i < durations.size(); ++i) runs.add(i % 2 == 0 ? 1 : 0, durations[i]);
    return runs.finish(out, error);
}

}  // namespace

bool take_remote_code(std::vector<RemoteCode>& codes, const std::string& wanted, size_t last_line,
                      LoadedSignal& out, IrError& error, bool every_code) {
    if (every_code && wanted.empty()) {
        // The signal is the first code that holds one; the file fails only
        // where none does.
        for (RemoteCode& code : codes) {
            LoadedSignal one;
            IrError why;
            const std::string name = escape_controls(code.name);
            if (!mend_code(code, one, why)) {
                out.notes.push_back(
                    "code " + name + " left out: " +
                    (why.line > 0 ? "line " + std::to_string(why.line) + ": " : std::string()) +
                    why.what);
                continue;
            }
            for (const std::string& note : one.notes)
                out.notes.push_back("code " + name + ": " + note);
            out.codes.push_back({code.name, std::move(one.signal.durations_us)});
        }
        if (out.codes.empty()) return fail(error, last_line, "no code of the remote holds a pulse");
        out.signal.durations_us = out.codes.front().durations_us;
        return true;
    }
    RemoteCode* chosen = &codes.front();
    if (!wanted.empty()) {
        chosen = nullptr;
        for (RemoteCode& code : codes) {
            if (code.name == wanted) {
                chosen = &code;
                break;
            }
        }
        if (chosen == nullptr) return fail(error, last_line, "no code named " + wanted);
    } else if (codes.size() > 1) {
        out.notes.push_back(std::to_string(codes.size()) + " codes; the first, " +
                            escape_controls(chosen->name) + ", read");
    }
    return mend_code(*chosen, out, error);
}

bool is_code_name(std::string_view name) {
    bool word = !name.empty();
    for (char c : name) word = word && c > ' ' && c < 0x7F && c != '#';
    return word;
}
