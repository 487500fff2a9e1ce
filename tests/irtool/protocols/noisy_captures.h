// Real captures in which noise or a slow remote bends a frame, as text
// ("+9000 -4500 ..."), each with its source. What they hold is said where
// they are used.
#pragma once

// IRremoteESP8266 (github.com/crankyoldgit/IRremoteESP8266), test/ir_NEC_test.cpp,
// TestCrudeNoiseFilter.NoiseMidSample, from its issue 1042: NEC address 0x04,
// command 0x02 after 482/1370 us of junk, its header space split by a 342 us
// mark.
inline const char NOISE_MID_SAMPLE[] =
    "+482 -1370 +9082 -1558 +342 -2514 +662 -470 +660 -468 +658 -1588 +662 -466 +662 -466 +662 "
    "-466 +662 -466 +662 -466 +662 -1586 +660 -1588 +662 -466 +662 -1588 +662 -1586 +662 -1586 "
    "+660 -1588 +662 -1586 +662 -468 +660 -1588 +662 -468 +662 -466 +660 -466 +662 -464 +662 "
    "-466 +662 -466 +662 -1588 +660 -466 +662 -1586 +662 -1588 +660 -1586 +662 -1586 +662 -1586 "
    "+664 -1594 +662";
// The same test's second capture: an NEC repeat frame whose gap after is
// split by a 222 us mark.
inline const char NOISE_MID_SAMPLE_REPEAT[] = "+9066 -2026 +600 -13906 +222 -992 +734";
// The same file, TestCrudeNoiseFilter.NoiseAtEndOfSample: NEC address 0x04,
// command 0x03, then 2638 us after its last mark a 146 us mark.
inline const char NOISE_AT_END_OF_SAMPLE[] =
    "+9078 -4386 +662 -468 +660 -466 +662 -1588 +660 -468 +660 -468 +662 -466 +662 -466 +662 "
    "-466 +662 -1588 +660 -1588 +660 -466 +662 -1590 +660 -1586 +662 -1586 +662 -1588 +662 -1584 "
    "+662 -1588 +662 -1588 +660 -466 +686 -442 +662 -466 +662 -466 +662 -466 +662 -468 +662 -466 "
    "+662 -466 +662 -1586 +662 -1588 +662 -1586 +644 -1600 +662 -1586 +688 -1566 +684 -2638 +146";

// Flipper-IRDB (github.com/Lucaslhm/Flipper-IRDB), Projectors/Sharp/
// Sharp_RRMCGA664WJSA_Notevision XR-32S-L.ir, signals Keystone and Eco+quiet:
// Sharp address 0x0D, commands 0x8B and 0x19, whose 0-bit spaces are 780 us
// against the nominal 680 (marks 267 against 320): the frame, its echo and the
// frame again.
inline const char SHARP_KEYSTONE[] =
    "+266 -1829 +268 -781 +267 -1830 +267 -1830 +267 -781 +267 -1829 +268 -1829 +268 -781 +267 "
    "-1830 +267 -781 +267 -781 +267 -781 +267 -1830 +267 -1830 +267 -781 +267 -42743 +268 -1829 "
    "+268 -779 +269 -1829 +268 -1829 +268 -781 +267 -781 +267 -781 +267 -1831 +266 -780 +268 "
    "-1831 +266 -1830 +267 -1829 +268 -780 +268 -781 +267 -1830 +267 -42729 +266 -1828 +269 -781 "
    "+267 -1829 +268 -1830 +267 -780 +268 -1831 +266 -1830 +267 -780 +268 -1829 +268 -781 +267 "
    "-780 +269 -780 +268 -1830 +267 -1829 +268 -781 +267";
inline const char SHARP_ECO_QUIET[] =
    "+267 -1830 +267 -779 +269 -1829 +268 -1830 +267 -779 +269 -1830 +267 -780 +268 -779 +270 "
    "-1829 +268 -1828 +269 -781 +267 -780 +268 -779 +269 -1829 +268 -781 +267 -43778 +267 -1830 "
    "+267 -780 +268 -1829 +268 -1828 +269 -780 +268 -780 +268 -1828 +269 -1828 +269 -780 +268 "
    "-780 +269 -1829 +268 -1829 +268 -1829 +268 -779 +269 -1829 +268 -41695 +268 -1829 +268 -780 "
    "+268 -1828 +269 -1829 +268 -779 +269 -1828 +269 -780 +268 -780 +269 -1829 +268 -1829 +268 "
    "-780 +268 -780 +268 -780 +268 -1829 +268 -781 +268";
