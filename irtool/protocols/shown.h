// How quivox-ir's reports name a frame: for the protocols it knew before the
// protocol file, in the words it used then ("NEC extended address 0x1234,
// command 0x56"), by the file's show lines; for every other protocol by the
// field's name and parameters ("Epson D=1,F=2"), and a repeat that sends no
// bits of its own as "NAME repeat".
//
// A show line reads `TITLE, VARIANT, FIELD, FIELD...`, each FIELD
// `NAME:DIGITS=EXPRESSION` (printed in hexadecimal with DIGITS digits) or
// `NAME=EXPRESSION` (in decimal), the expressions over the protocol's
// parameters; the first line whose condition holds names the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/database.h"

struct FieldValue {
    std::string name;  // "address", "command", "toggle"
    uint64_t value = 0;
    int hex_digits = 0;  // 0: printed in decimal
};

struct ShownFrame {
    std::string title;    // "NEC", "Sony SIRC"; a protocol's own name where no line names it
    std::string variant;  // "standard", "extended", "repeat", "12-bit"; empty: none
    std::vector<FieldValue> fields;
    // "NEC address 0x04, command 0x08", "NEC repeat", "Epson D=1,F=2".
    std::string summary;
    // Whether a show line named it (a protocol quivox-ir knew before).
    bool ours = false;
};

// How a frame of `protocol` with `parameters` is named. `repeat`: the frame
// is a copy of the protocol's repeat part; `ditto`: that part sends no bits
// of its own (NEC1's short repeat).
ShownFrame shown_frame(const irp::Protocol& protocol,
                       const std::vector<irp::NamedValue>& parameters, bool repeat, bool ditto);

// False with `why` ("protocols.irp:40: protocol NEC1: show ...: ...") where a
// show line of `database` is no line of the form above over the protocol's
// parameters.
bool check_show_lines(const irp::Database& database, std::string& why);
