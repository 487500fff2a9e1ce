// The reader of lircd.conf, shared by the format's two files:
// lircd_read.cpp recognises and reads a remote, raw and decoded, by LIRC's
// line rules; lircd.cpp writes remotes and holds the format's rows.
#pragma once

#include <string_view>

#include "irtool/formats/format.h"

// Whether `text` holds a line that opens with "begin remote", in any case.
bool recognise_lircd(std::string_view text);
// Reads the first remote of a lircd.conf into `remote`: raw codes as their
// durations, decoded codes as the frames their header's layout sends.
bool read_lircd_remote(std::string_view content, RemoteRead& remote);
// The code request.code of the first remote, as read_remote_code takes it.
bool read_lircd(std::string_view content, const ReadRequest& request, LoadedSignal& out,
                IrError& error);
