// What is wrong with an input of quivox-ir, and on which line: the one shape
// in which readers and loaders hand their errors on.
#pragma once

#include <cstddef>
#include <string>

struct IrError {
    size_t line = 0;   // the line at fault, from 1; 0 when no one line is
    std::string what;  // what is wrong (there)

    // "line N: WHAT", or WHAT alone when no line is at fault.
    std::string text() const;
};
