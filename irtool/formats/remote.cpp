#include "irtool/formats/remote.h"

#include <algorithm>

#include "irtool/formats/exchange_text.h"

bool take_remote_code(std::vector<RemoteCode>& codes, const std::string& wanted, size_t last_line,
                      LoadedSignal& out, IrError& error) {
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
    std::vector<uint32_t>& durations = chosen->durations_us;
    if (durations.empty()) {
        return fail(error, chosen->line,
                    "code " + escape_controls(chosen->name) + " has no durations");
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

bool is_code_name(std::string_view name) {
    bool word = !name.empty();
    for (char c : name) word = word && c > ' ' && c < 0x7F && c != '#';
    return word;
}
