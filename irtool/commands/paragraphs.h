// Paragraphs and lists as the usage and the messages of quivox-ir write
// them.
#pragma once

#include <string>
#include <vector>

// `words` filled into lines of at most 79 characters behind `label`, the
// first 14 columns, as the paragraphs of the usage are.
std::string filled(const char* label, const std::string& words);
// `words` filled into lines of at most 79 characters, the first after
// `opening` and a blank, the others from the first column.
std::string filled_after(const std::string& opening, const std::string& words);
// "A, B and C" (or "A, B or C").
std::string listed(const std::vector<std::string>& items, const char* last = " and ");
