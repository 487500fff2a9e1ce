#include <gtest/gtest.h>

#include "signal_text.h"

namespace {

// Buttons of real remotes from LIRC's database (Debian's lirc-compat-remotes,
// /usr/share/lirc/remotes), as LIRC's irsimsend sends them, the start space
// left out. Each guards a way in which a real remote strays from its
// protocol's definition; where the kernel's keymaps name the button, the
// scancode is theirs.
TEST(LircCaptures, RealRemotesAreReadAsTheKernelReadsThem) {
    struct Case {
        const char* remote;  // the lircd.conf and the button
        const char* runs;
        const char* found;
    } cases[] = {
        // iMON: 0-bit spaces of 375 us against NEC's 560, marks of 625: only
        // the kernel's half-unit margin takes them.
        {"imon/lircd.conf.imon KEY_EXIT",
         "+9000 -4500 +625 -375 +625 -1625 +625 -1625 +625 -375 +625 -375 +625 -375 +625 -375 "
         "+625 -375 +625 -1625 +625 -375 +625 -375 +625 -1625 +625 -1625 +625 -1625 +625 -1625 "
         "+625 -1625 +625 -375 +625 -375 +625 -375 +625 -375 +625 -375 +625 -375 +625 -375 +625 "
         "-375 +625 -1625 +625 -1625 +625 -1625 +625 -1625 +625 -1625 +625 -1625 +625 -1625 +625 "
         "-1625 +625 -33875",
         "NEC address 0x06, command 0x00, scancode nec:0x600"},
        // Creative: a 9293 us header, marks of 771 and 0-bit spaces of 358,
        // the last mark 756.
        {"creative/lircd.conf.creative KEY_PLAY",
         "+9293 -4302 +771 -1494 +771 -358 +771 -358 +771 -358 +771 -358 +771 -1494 +771 -358 "
         "+771 -358 +771 -358 +771 -358 +771 -1494 +771 -1494 +771 -358 +771 -1494 +771 -358 "
         "+771 -1494 +771 -358 +771 -358 +771 -358 +771 -1494 +771 -1494 +771 -358 +771 -358 "
         "+771 -1494 +771 -1494 +771 -1494 +771 -1494 +771 -358 +771 -358 +771 -1494 +771 -1494 "
         "+771 -358 +756 -42263",
         "NEC extended address 0xAC21, command 0x98, scancode necx:0x21ac98"},
        // Hauppauge: RC5 with marks of 950 to 960 and spaces of 830, not 889;
        // the kernel's hauppauge keymap names 0x000f KEY_TV.
        {"hauppauge/lircd.conf.hauppauge KEY_TV",
         "+960 -830 +950 -830 +1900 -830 +950 -830 +950 -830 +950 -830 +950 -830 +950 -830 +950 "
         "-1660 +950 -830 +950 -830 +950 -830 +950 -89584",
         "RC5 address 0x00, command 0x0F, toggle 1, scancode rc5:0xf"},
        // Streamzap: RC5 with a second start bit, 15 bits in all; the kernel's
        // streamzap keymap names 0x28c0 KEY_NUMERIC_0.
        {"streamzap/lircd.conf.streamzap KEY_0",
         "+889 -889 +889 -889 +889 -889 +1778 -889 +889 -889 +889 -1778 +889 -889 +1778 -889 "
         "+889 -889 +889 -889 +889 -889 +889 -889 +889 -83452",
         "RC5 Streamzap 15-bit address 0x23, command 0x00, second 1, toggle 1, scancode "
         "rc5_sz:0x28c0"},
        // The MCE remote: RC6 mode 6A with Microsoft's vendor 0x800f; the
        // kernel's rc6_mce keymap holds 0x800f0480.
        {"mceusb/lircd.conf.mceusb Media",
         "+2667 -889 +444 -444 +444 -444 +444 -888 +444 -888 +1332 -888 +444 -444 +444 -444 +444 "
         "-444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +888 -444 "
         "+444 -444 +444 -444 +444 -888 +444 -444 +444 -444 +444 -444 +444 -444 +888 -888 +444 "
         "-444 +888 -888 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -444 +444 -67700",
         "RC6 mode 6A MCE address 0x800F, command 0x0480, toggle 0, scancode rc6_mce:0x800f0480"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.runs), c.found) << c.remote;
}

}  // namespace
