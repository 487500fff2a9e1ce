// ir-keytable's keymaps (TOML, as /lib/udev/rc_keymaps holds them): for
// each protocol of a remote its kernel protocol, variant and the key each
// scancode stands for.
//
//   [[protocols]]
//   name = "QUIVOX"
//   protocol = "nec"            the kernel decoder: nec, rc5, rc-5-sz, rc6, sony, jvc, ...
//   variant = "necx"            the kernel protocol of the scancodes: necx, rc6_mce, ...
//   [protocols.scancodes]
//   0x408 = "KEY_POWER"
//
// What is read of TOML is what keymaps use: [[protocols]] and
// [protocols.scancodes] tables, `key = value` lines with "…" or '…'
// strings and integers (decimal, 0x hexadecimal, _ between digits), and
// comments from '#'. A scancode is read as ir-keytable reads it (0x
// hexadecimal, 0 octal, else decimal); a key name ir-keytable does not know
// is its warning, not an error here, but a scancode given twice is refused,
// as it refuses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/formats/remote.h"

struct KeymapProtocol {
    std::string name;
    std::string protocol;  // the decoder: "nec", "rc5", "pulse_distance" (BPF), ...
    std::string variant;   // empty when the table gives none
    size_t line = 0;       // of its [[protocols]]
    // Every other key of the table (a BPF decoder's timings), as given.
    std::vector<std::pair<std::string, int64_t>> parameters;
    struct Scancode {
        uint32_t scancode;
        std::string key;  // as given: "KEY_POWER"
        size_t line;
    };
    std::vector<Scancode> scancodes;
};

struct KeymapRead {
    bool ok = false;
    std::vector<KeymapProtocol> protocols;
    std::vector<std::string> notes;
    IrError error;  // when !ok
};

// Whether `content`'s first line that holds anything but a comment is
// "[[protocols]]".
bool looks_like_keymap(std::string_view content);

KeymapRead read_keymap(std::string_view content);

// The codes of a keymap: each scancode a code named after its key, whose
// reading is "kernel:VARIANT" (or "kernel:PROTOCOL" when the table gives no
// variant) with the parameter "scancode".
std::vector<RemoteCode> keymap_codes(const KeymapRead& keymap);

// One code to write into a keymap: its key name, the kernel protocol of its
// scancode (empty when it has none) and the scancode; `code` names it in
// messages and `why_none` says why it has no scancode.
struct KeymapEntry {
    std::string code;
    std::string key;
    std::string variant;  // "nec", "necx", "rc6_mce", "sony12", "rc-mm-32", ...
    uint32_t scancode = 0;
    std::string why_none;
};

// The decoder that takes scancodes of the kernel protocol `variant`
// ("necx": "nec", "rc6_mce": "rc6", "rc5_sz": "rc-5-sz"), as ir-keytable
// names it; empty for an unknown variant.
std::string keymap_decoder(const std::string& variant);

// One keymap for the remote `name` in `text`: a [[protocols]] table for
// each kernel protocol in the order the entries first give it, each
// scancode once (the same key twice is noted, two keys for one scancode
// refused). False, with `why`, when an entry has no scancode, its key is no
// kernel key name (naming the entries and how they would be), or `name`
// holds a control character.
bool write_keymap(const std::string& name, const std::vector<KeymapEntry>& entries,
                  std::string& text, std::vector<std::string>& notes, std::string& why);
