// LIRC's lircd.conf: a remote of raw codes, each named, read one at a time
// and written several to a remote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "irtool/formats/format.h"

// The closing space of a lircd.conf remote whose codes all end on a mark,
// in microseconds.
constexpr uint32_t LIRCD_DEFAULT_GAP_US = 100000;

// Writes one lircd.conf remote of raw codes, in the order given, at the
// first code's carrier. A raw code ends on its last mark, as LIRC requires:
// a space that closes a signal goes into the remote's gap, the shortest of
// them when the codes end on different spaces, LIRCD_DEFAULT_GAP_US when
// none does.
// The remote is named `remote`; `why_raw`, when given, says in the first
// comment line why the codes are not written decoded; `names`, when
// given, name the codes instead of their own names, one a code.
void write_lircd_remote(const std::vector<NamedSignal>& codes, std::FILE* out,
                        const std::string& remote = DEFAULT_REMOTE_NAME,
                        const std::string& why_raw = "",
                        const std::vector<std::string>* names = nullptr);
// The gap write_lircd_remote writes for `codes`.
uint32_t lircd_gap_us(const std::vector<NamedSignal>& codes);
// What one remote of `codes` cannot keep of them, a line each: it has one
// carrier (the first code's) and one gap.
std::vector<std::string> lircd_remote_losses(const std::vector<NamedSignal>& codes);
