// The names of the kernel's input keys (KEY_POWER, KEY_VOLUMEUP, BTN_LEFT),
// which keymaps map scancodes to, and the name a recorded code takes from
// the name of its file or signal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Generated at build time from the kernel's <linux/input-event-codes.h>:
// every KEY_ and BTN_ name but KEY_RESERVED, KEY_MAX and KEY_CNT.
extern const char* const KERNEL_KEY_NAMES[];
extern const size_t KERNEL_KEY_NAME_COUNT;

// The kernel's spelling of `name` (upper case) when it is one of its key
// names in any case; empty otherwise.
std::string kernel_key_name(std::string_view name);

// The name a code takes from `stem`, the name of its input (a file's name
// without its directory and extension, or a signal's name in a remote):
//   - the stem itself in upper case when it is a kernel key name (KEY_POWER,
//     key_mute);
//   - a single digit n: KEY_NUMERIC_n, the remote's key (not the keyboard's KEY_n);
//   - else KEY_ and the stem in upper case, each run of characters other
//     than letters and digits one '_' (power: KEY_POWER, numeric 5:
//     KEY_NUMERIC_5), else with nothing between its words (volume up:
//     KEY_VOLUMEUP, play/pause: KEY_PLAYPAUSE), when that is a key name;
//   - else the kernel key that universal remotes call so (their letters,
//     digits, '+' and '-' compared, in any case): vol_up, vol+, volup KEY_VOLUMEUP; vol_dn,
//     vol_down, vol-, voldown KEY_VOLUMEDOWN; ch_next, ch_up, ch+, chup KEY_CHANNELUP; ch_prev,
//     ch_down, ch-, chdown KEY_CHANNELDOWN (the Flipper's universal remotes use Power, Vol_up,
//     Vol_dn, Ch_next, Ch_prev, Mute);
//   - else the stem as it is (no key name: a keymap refuses it, a
//     lircd.conf takes it when it is one word).
std::string key_name_for(std::string_view stem);
