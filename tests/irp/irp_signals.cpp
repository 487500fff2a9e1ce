#include "irp_signals.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "irtool/irp/notation.h"
#include "irtool/irp/renderer.h"

std::vector<uint32_t> runs_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint32_t> out;
    std::string word;
    while (in >> word)
        out.push_back(
            uint32_t(std::strtoul(word.c_str() + (word[0] == '+' || word[0] == '-'), nullptr, 10)));
    return out;
}

std::string text_of(const std::vector<uint32_t>& runs) {
    std::string out;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) out += ' ';
        out += (i % 2 == 0 ? '+' : '-') + std::to_string(runs[i]);
    }
    return out;
}

std::vector<uint32_t> pronto_part(const std::string& pronto, int part) {
    std::istringstream in(pronto);
    std::vector<unsigned long> words;
    std::string word;
    while (in >> word) words.push_back(std::strtoul(word.c_str(), nullptr, 16));
    const double period_us = double(words.at(1)) * 0.241246;
    const size_t intro_pairs = words.at(2), repeat_pairs = words.at(3);
    const size_t from = 4 + (part == 0 ? 0 : 2 * intro_pairs);
    const size_t count = 2 * (part == 0 ? intro_pairs : repeat_pairs);
    std::vector<uint32_t> out;
    for (size_t i = from; i < from + count; ++i)
        out.push_back(uint32_t(double(words.at(i)) * period_us + 0.5));
    return out;
}

bool about_equal(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const double diff = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (diff > 30 && diff > 0.03 * b[i]) return false;
    }
    return true;
}

irp::Plan plan_of(const std::string& text) {
    irp::Irp irp;
    std::string why;
    if (!irp::parse_irp(text, irp, why)) throw std::runtime_error(text + ": " + why);
    irp::Plan plan;
    if (!irp::compile(std::move(irp), plan, why)) throw std::runtime_error(text + ": " + why);
    return plan;
}

std::string pulses(const std::string& bits, uint32_t mark, uint32_t zero, uint32_t one) {
    std::string out;
    for (char c : bits) {
        if (!out.empty()) out += ' ';
        out += "+" + std::to_string(mark) + " -" + std::to_string(c == '1' ? one : zero);
    }
    return out;
}

namespace {

void append(std::vector<uint32_t>& out, const std::vector<uint32_t>& part) {
    for (uint32_t d : part) {
        // A part that ends with its mark meets the next one's mark: one run.
        if (!out.empty() && out.size() % 2 == 1 && &d == &part.front()) {
            out.back() += d;
            continue;
        }
        out.push_back(d);
    }
}

}  // namespace

std::vector<uint32_t> held(const irp::Rendering& r, int repeats) {
    std::vector<uint32_t> out;
    append(out, r.intro);
    for (int n = 0; n < repeats; ++n) append(out, r.repeat);
    append(out, r.ending);
    return out;
}

std::vector<uint32_t> pronto_signal(const std::string& pronto, int repeats) {
    std::vector<uint32_t> out = pronto_part(pronto, 0);
    const std::vector<uint32_t> repeat = pronto_part(pronto, 1);
    for (int n = 0; n < repeats; ++n) out.insert(out.end(), repeat.begin(), repeat.end());
    return out;
}
