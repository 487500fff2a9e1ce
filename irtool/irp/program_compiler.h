// The compiler of a protocol's plan, shared by its two files: program.cpp
// cuts the stream into parts and works out what decoding needs of them,
// program_symbols.cpp compiles the bitspecs and the symbols each bitfield
// sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/program.h"

namespace irp {

namespace compiling {

// The value of a name before anything is sent: a definition that needs no
// parameter and no name that the stream assigns, or a parameter whose range
// holds one value (Tivo's D:133..133).
class Folder : public Values {
public:
    Folder(const Irp& irp, const std::vector<uint8_t>& assigned) : irp_(irp), assigned_(assigned) {}
    bool value_of(int name, int64_t& value) override {
        if (assigned_[size_t(name)]) return false;
        if (const Parameter* p = irp_.parameter(name)) {
            if (p->min != p->max || p->max > uint64_t(INT64_MAX)) return false;
            value = int64_t(p->min);
            return true;
        }
        const Definition* d = irp_.definition(name);
        if (d == nullptr || depth_ > 32) return false;
        ++depth_;
        const bool ok = irp_.pool.evaluate(d->node, *this, value);
        --depth_;
        return ok;
    }

private:
    const Irp& irp_;
    const std::vector<uint8_t>& assigned_;
    int depth_ = 0;
};

inline Instruction marker(Code code) {
    Instruction in;
    in.code = code;
    return in;
}

class Compiler {
public:
    Compiler(Plan& plan) : plan_(plan), irp_(plan.irp) {}
    bool run(std::string& why);

private:
    Plan& plan_;
    const Irp& irp_;
    std::vector<uint8_t> assigned_;
    std::vector<int> parent_;  // of each stream reachable from the top, -1 for the top
    int repeating_ = -1;
    std::string why_;

    bool fail(const std::string& what) {
        if (why_.empty()) why_ = what;
        return false;
    }
    bool fold(int node, int64_t& value) {
        Folder folder(irp_, assigned_);
        return irp_.pool.evaluate(node, folder, value);
    }

    void find_streams(int stream, int parent);
    bool find_repeating();
    bool holds_variation(int stream) const;
    bool subtree_has_variation(int stream) const;

    // Appends stream `index` (all its copies) to `out`, variations taking
    // alternative `alt`; false in `present` when one has none.
    bool stream(int index, int alt, Program& out, bool& present);
    bool items(const std::vector<Item>& items, int bitspec, int alt, Program& out, bool& present);
    bool item(const Item& it, int bitspec, int alt, Program& out, bool& present);
    // The ancestors of the repeating stream, outermost first, with it last.
    std::vector<int> chain() const;
    bool prefix(const std::vector<int>& chain, size_t level, Program& out);
    bool suffix(const std::vector<int>& chain, Program& out);

    bool bitspecs();
    bool expand(int bitspec, std::vector<uint8_t>& state);
    void follows(Program& program);
    bool symbols(Program& program);
    uint8_t first_signs(const Program& program, size_t from) const;
    void mark_constant(Program& program) const;
    void structure();
};

}  // namespace compiling

}  // namespace irp
