// A second protocol file added beside the one loaded: its entries after the
// others, their names checked against those already there.
#include <utility>

#include "irtool/irp/database.h"

namespace irp {

const std::string& Database::file_of(size_t index) const {
    for (auto file = added_files_.rbegin(); file != added_files_.rend(); ++file) {
        if (index >= file->first) return file->second;
    }
    return file_name_;
}

bool Database::add(const std::string& text, const std::string& file_name,
                   std::vector<LeftOut>& left_out, std::string& why) {
    left_out.clear();
    std::vector<ProtocolEntry> entries;
    if (!read_protocol_file(text, file_name, entries, why)) return false;
    const size_t before = size();
    const size_t aliases_before = aliases_.size();
    // The protocol already there that goes by `name` in any letter case;
    // before for none.
    auto holder = [&](const std::string& name) {
        for (size_t i = 0; i < before; ++i) {
            if (same_name(names_[i], name)) return i;
        }
        for (size_t k = 0; k < aliases_before; ++k) {
            if (same_name(aliases_[k].second, name)) return aliases_[k].first;
        }
        return before;
    };
    for (ProtocolEntry& e : entries) {
        LeftOut out{e.line, e.name, e.name, holder(e.name)};
        for (size_t k = 0; k < e.aliases.size() && out.holder == before; ++k) {
            out.taken = e.aliases[k];
            out.holder = holder(e.aliases[k]);
        }
        if (out.holder != before) {
            left_out.push_back(std::move(out));
            continue;
        }
        auto p = std::make_unique<Protocol>();
        p->index = protocols_.size();
        p->entry = std::move(e);
        names_.push_back(p->entry.name);
        for (const std::string& alias : p->entry.aliases) aliases_.push_back({p->index, alias});
        protocols_.push_back(std::move(p));
    }
    added_files_.push_back({before, file_name});
    // Every new protocol compiled, then their preferences (which may name
    // one another): on a fault the database is left as it was.
    bool built = true;
    for (size_t i = before; i < size() && built; ++i) built = build(*protocols_[i], why);
    for (size_t i = before; i < size() && built; ++i) built = prefer(*protocols_[i], why);
    if (!built) {
        protocols_.resize(before);
        names_.resize(before);
        aliases_.resize(aliases_before);
        added_files_.pop_back();
        return false;
    }
    std::unique_ptr<std::atomic<uint8_t>[]> state(new std::atomic<uint8_t>[size()]);
    for (size_t i = 0; i < size(); ++i) {
        state[i].store(i < before ? state_[i].load() : COMPILED);
    }
    state_ = std::move(state);
    bounds_made_.store(false);
    for (size_t i = before; i < size(); ++i) {
        const Protocol& p = *protocols_[i];
        if (p.plan.decodable) {
            prefilter_.add(i, p.decodable, first_runs(p.plan),
                           fixed_frame(p.plan, p.decodable.tolerance));
        }
    }
    return true;
}

}  // namespace irp
