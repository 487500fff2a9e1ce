// The parser of the IRP notation, shared by its two files:
// notation_expressions.cpp reads numbers and expressions, notation.cpp the
// general part, bitspecs, streams, definitions and parameters.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "irtool/irp/notation.h"

namespace irp {

namespace parsing {

// Bitspecs of more than 16 entries (4 bits a symbol) are not a thing any
// protocol has; the bound keeps a symbol's value in a byte.
constexpr size_t MAX_BITSPEC_ENTRIES = 256;
// Nesting deeper than this is no protocol but a runaway input.
constexpr int MAX_DEPTH = 64;

struct Failure {
    size_t at;
    std::string what;
};

class Parser {
public:
    Parser(const std::string& text, Irp* irp, Pool& pool) : s_(text), irp_(irp), pool_(pool) {}

    bool irp(std::string& why);
    bool expression_only(int& root, std::string& why);

private:
    const std::string& s_;
    Irp* irp_;
    Pool& pool_;
    size_t i_ = 0;
    int depth_ = 0;
    // Inside a bitspec `|` and `>` end an entry, so an expression there
    // (an assignment's value) takes neither as an operator.
    int bitspec_depth_ = 0;
    int parens_ = 0;
    int ternary_parens_ = -1;  // the parenthesis level of a conditional's first branch
    Failure failure_{0, ""};
    bool failed_ = false;

    bool fail(const std::string& what) {
        if (!failed_) failure_ = {i_, what};
        failed_ = true;
        return false;
    }
    std::string message() const {
        return "at " + std::to_string(failure_.at + 1) + ": " + failure_.what;
    }

    void blank() {
        // Most characters are neither blank nor a comment's start.
        if (i_ < s_.size() && s_[i_] > ' ' && s_[i_] != '/') return;
        for (;;) {
            while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
            if (i_ + 1 < s_.size() && s_[i_] == '/' && s_[i_ + 1] == '*') {
                const size_t end = s_.find("*/", i_ + 2);
                i_ = end == std::string::npos ? s_.size() : end + 2;
                continue;
            }
            return;
        }
    }
    char peek() {
        blank();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    char peek_at(size_t ahead) {
        blank();
        return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0';
    }
    bool accept(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    bool at(const char* word) const {
        size_t k = 0;
        for (; word[k] != '\0'; ++k) {
            if (i_ + k >= s_.size() || s_[i_ + k] != word[k]) return false;
        }
        return true;
    }
    bool accept(const char* word) {
        blank();
        if (!at(word)) return false;
        i_ += std::char_traits<char>::length(word);
        return true;
    }
    bool expect(char c) {
        if (accept(c)) return true;
        return fail(std::string("expected '") + c + "'");
    }
    static bool name_start(char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    }
    static bool name_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    }
    bool name(std::string& out) {
        if (!name_start(peek())) return fail("expected a name");
        const size_t start = i_;
        while (i_ < s_.size() && name_char(s_[i_])) ++i_;
        out = s_.substr(start, i_ - start);
        return true;
    }
    bool integer(int64_t& out);
    bool decimal(double& out);
    bool range_bound(uint64_t& out);

    // Expressions, loosest binding first.
    bool expression(int& out);
    bool binary(int least, int& out);
    bool binary_operator(int& level, Op& op, size_t& length);
    bool unary(int& out);
    bool postfix(int& out, bool& made_bitfield);
    bool primary(int& out);
    int node(Op op, int a = -1, int b = -1, int c = -1) {
        Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        n.c = c;
        return pool_.add(n);
    }

    bool general_part();
    bool bitspec(int& index, int outer);
    bool stream(int& index, int bitspec, bool reserved);
    bool items(Stream& into, int bitspec, char closing);
    bool item(Stream& into, int bitspec);
    bool variation(int& index, int bitspec);
    bool duration(Item& out);
    bool repeat_marker(Stream& stream);
    bool definitions();
    bool parameter_list();

    bool deeper() {
        if (++depth_ > MAX_DEPTH) return fail("nested too deeply");
        return true;
    }
};

}  // namespace parsing

}  // namespace irp
