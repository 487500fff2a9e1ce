// The analysis of protocols it has never been told about: each case builds
// signals from a protocol's published IRP definition (the public IRP
// database, quoted above each), hides which protocol it is, and checks what
// the blind recovery promises: the inferred structure renders each of 8
// random parameter sets exactly (within a microsecond of rounding), and a
// ninth set, read with the inferred structure and completed by its
// relations and checksums, renders exactly again, so the original protocol
// decodes it to the same parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "irtool/analyze/analyze.h"
#include "irtool/analyze/engine.h"
#include "irtool/analyze/report.h"
#include "tests/analyze/synth.h"

namespace {

using analyze::Capture;
using synth::Builder;
using Params = std::function<uint64_t(int bits)>;  // a random value of `bits` bits

struct Case {
    const char* name;
    std::function<Capture(const Params&)> signal;
    analyze::Coding coding;
    int checksums;  // how many the analysis must find (-1: do not check)
    // How far a rendered run may lie from the built one, microseconds: a
    // rounding, more where durations are no whole number of units and the
    // builder's rounding of each adds up in an extent.
    double tolerance = 1.0;
};

uint64_t low(uint64_t v, int bits) { return v & ((uint64_t(1) << bits) - 1); }

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // NEC1 {38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)
        {"NEC1",
         [](const Params& p) {
             uint64_t d = p(8), s = p(8), f = p(8);
             Builder b(564, {{1, -1}, {1, -3}});
             b.units({16, -8}).field(d, 8).field(s, 8).field(f, 8).field(~f, 8).units({1}).extent(
                 108000);
             b.frame().units({16, -4, 1}).extent(108000);
             return b.capture(38400);
         },
         analyze::Coding::pulse_distance, 0},
        // RC5 {36k,msb,889}<1,-1|-1,1>(1,~F:1:6,T:1,D:5,F:6,^114m)
        {"RC5",
         [](const Params& p) {
             uint64_t d = p(5), f = p(7), t = p(1);
             Builder b(889, {{1, -1}, {-1, 1}}, true);
             b.units({1}).field(~(f >> 6), 1).field(t, 1).field(d, 5).field(f, 6).extent(114000);
             return b.capture(36000);
         },
         analyze::Coding::biphase, 0},
        // RC6 {36k,444,msb}<-1,1|1,-1>(6,-2,1:1,0:3,<-2,2|2,-2>(T:1),D:8,F:8,^107m)
        {"RC6",
         [](const Params& p) {
             uint64_t d = p(8), f = p(8), t = p(1);
             Builder b(444, {{-1, 1}, {1, -1}}, true);
             b.units({6, -2}).field(1, 1).field(0, 3).field(t, 1, {{-2, 2}, {2, -2}});
             b.field(d, 8).field(f, 8).extent(107000);
             return b.capture(36000);
         },
         analyze::Coding::biphase_inverted, 0},
        // Sony20 {40k,600}<1,-1|2,-1>(4,-1,F:7,D:5,S:8,^45m)
        {"Sony20",
         [](const Params& p) {
             uint64_t f = p(7), d = p(5), s = p(8);
             Builder b(600, {{1, -1}, {2, -1}});
             b.units({4, -1}).field(f, 7).field(d, 5).field(s, 8).extent(45000);
             b.frame().units({4, -1}).field(f, 7).field(d, 5).field(s, 8).extent(45000);
             return b.capture(40000);
         },
         analyze::Coding::pulse_width, 0},
        // Panasonic {37k,432}<1,-1|1,-3>(8,-4,2:8,32:8,D:8,S:8,F:8,(D^S^F):8,1,-173)
        {"Panasonic",
         [](const Params& p) {
             uint64_t d = p(8), s = p(8), f = p(8);
             Builder b(432, {{1, -1}, {1, -3}});
             b.units({8, -4}).field(2, 8).field(32, 8).field(d, 8).field(s, 8).field(f, 8);
             b.field(d ^ s ^ f, 8).units({1, -173});
             return b.capture(37000);
         },
         analyze::Coding::pulse_distance, 1},
        // Denon {38k,264}<1,-3|1,-7>(D:5,F:8,0:2,1,-165,D:5,~F:8,3:2,1,-165)
        {"Denon",
         [](const Params& p) {
             uint64_t d = p(5), f = p(8);
             Builder b(264, {{1, -3}, {1, -7}});
             b.field(d, 5).field(f, 8).field(0, 2).units({1, -165});
             b.frame().field(d, 5).field(~f, 8).field(3, 2).units({1, -165});
             return b.capture(38000);
         },
         analyze::Coding::pulse_distance, 0},
        // JVC {37.9k,527}<1,-1|1,-3>(16,-8,D:8,F:8,1,^59.08m,(D:8,F:8,1,^46.42m)*)
        {"JVC",
         [](const Params& p) {
             uint64_t d = p(8), f = p(8);
             Builder b(527, {{1, -1}, {1, -3}});
             b.units({16, -8}).field(d, 8).field(f, 8).units({1}).extent(59080);
             b.frame().field(d, 8).field(f, 8).units({1}).extent(46420);
             return b.capture(37900);
         },
         analyze::Coding::pulse_distance, 0},
        // Samsung36 {37.9k,560}<1,-1|1,-3>(4500u,-4500u,D:8,S:8,1,-9,E:4,F:8,~F:8,1,^108m)
        {"Samsung36",
         [](const Params& p) {
             uint64_t d = p(8), s = p(8), e = p(4), f = p(8);
             Builder b(560, {{1, -1}, {1, -3}});
             b.us({4500, -4500})
                 .field(d, 8)
                 .field(s, 8)
                 .units({1, -9})
                 .field(e, 4)
                 .field(f, 8)
                 .field(~f, 8);
             b.units({1}).extent(108000);
             return b.capture(37900);
         },
         analyze::Coding::pulse_distance, 0},
        // Nokia32 {36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>(15,-10,D:8,S:8,T:1,X:7,F:8,6,^100m)
        {"Nokia32",
         [](const Params& p) {
             uint64_t d = p(8), s = p(8), t = p(1), x = p(7), f = p(8);
             Builder b(1e6 / 36000, {{6, -10}, {6, -16}, {6, -22}, {6, -28}}, true);
             b.units({15, -10}).field(d, 8).field(s, 8).field(t << 7 | x, 8).field(f, 8).units({6});
             b.extent(100000);
             return b.capture(36000);
         },
         analyze::Coding::pulse_symbols, 0},
        // Denon-K
        // {37k,432}<1,-1|1,-3>(8,-4,84:8,50:8,0:4,D:4,S:4,F:12,((D*16)^S^(F*16)^(F:8:4)):8,1,-173)
        {"Denon-K",
         [](const Params& p) {
             uint64_t d = p(4), s = p(4), f = p(12);
             Builder b(432, {{1, -1}, {1, -3}});
             b.units({8, -4}).field(84, 8).field(50, 8).field(0, 4).field(d, 4).field(s, 4).field(
                 f, 12);
             b.field(((d * 16) ^ s ^ (f * 16) ^ low(f >> 4, 8)) & 255, 8).units({1, -173});
             return b.capture(37000);
         },
         analyze::Coding::pulse_distance, 1},
        // SharpDVD {38k,400}<1,-1|1,-3>(8,-4,170:8,90:8,15:4,D:4,S:8,F:8,E:4,C:4,1,-48)
        //   {C = D ^ S:4:0 ^ S:4:4 ^ F:4:0 ^ F:4:4 ^ E:4}
        {"SharpDVD",
         [](const Params& p) {
             uint64_t d = p(4), s = p(8), f = p(8), e = p(4);
             uint64_t c = d ^ low(s, 4) ^ (s >> 4) ^ low(f, 4) ^ (f >> 4) ^ e;
             Builder b(400, {{1, -1}, {1, -3}});
             b.units({8, -4}).field(170, 8).field(90, 8).field(15, 4).field(d, 4).field(s, 8).field(
                 f, 8);
             b.field(e, 4).field(c, 4).units({1, -48});
             return b.capture(38000);
         },
         analyze::Coding::pulse_distance, 1},
        // Anthem_relaxed
        // {38.0k,605}<1,-1|1,-3>(8000u,-4000u,D:8,S:8,F:8,C:8,1,-25m){C=~(D+S+F+255):8}
        {"Anthem",
         [](const Params& p) {
             uint64_t d = p(8), s = p(8), f = p(8);
             Builder b(605, {{1, -1}, {1, -3}});
             b.us({8000, -4000}).field(d, 8).field(s, 8).field(f, 8).field(~(d + s + f + 255), 8);
             b.units({1}).us({-25000});
             return b.capture(38000);
         },
         analyze::Coding::pulse_distance, 1},
        // G.I.Cable {38.7k,490}<1,-4.5|1,-9>(18,-9,F:8,D:4,C:4,1,-84,(18,-4.5,1,-178)*)
        //   {C = -(D + F:4 + F:4:4)}
        {"G.I.Cable",
         [](const Params& p) {
             uint64_t f = p(8), d = p(4);
             Builder b(490, {{1, -4.5}, {1, -9}});
             b.units({18, -9}).field(f, 8).field(d, 4).field(0 - (d + low(f, 4) + (f >> 4)), 4);
             b.units({1, -84}).frame().units({18, -4.5, 1, -178});
             return b.capture(38700);
         },
         analyze::Coding::pulse_distance, 1},
        // Teac-K {37k,432}<1,-1|1,-3>(8,-4,67:8,83:8,X:4,D:4,S:8,F:8,T:8,1,-100,(8,-8,1,-100)*)
        //   {T=D+S:4:0+S:4:4+F:4:0+F:4:4}
        {"Teac-K",
         [](const Params& p) {
             uint64_t x = p(4), d = p(4), s = p(8), f = p(8);
             Builder b(432, {{1, -1}, {1, -3}});
             b.units({8, -4}).field(67, 8).field(83, 8).field(x, 4).field(d, 4).field(s, 8).field(
                 f, 8);
             b.field(d + low(s, 4) + (s >> 4) + low(f, 4) + (f >> 4), 8).units({1, -100});
             b.frame().units({8, -8, 1, -100});
             return b.capture(37000);
         },
         analyze::Coding::pulse_distance, 1},
        // Xiaomi {36k,290,msb}<2,-2|2,-3|2,-4|2,-5>(1000u,-2,D:8,F:8,C:4,2,^30m)
        //   {C=(D:4:4^D:4^F:4:4^F:4)}
        {"Xiaomi",
         [](const Params& p) {
             uint64_t d = p(8), f = p(8);
             Builder b(290, {{2, -2}, {2, -3}, {2, -4}, {2, -5}}, true);
             b.us({1000}).units({-2}).field(d, 8).field(f, 8).field(
                 (d >> 4) ^ low(d, 4) ^ (f >> 4) ^ low(f, 4), 4);
             b.units({2}).extent(30000);
             return b.capture(36000);
         },
         analyze::Coding::pulse_symbols, 1},
        // RCA {58k,460,msb}<1,-2|1,-4>(8,-8,D:4,F:8,~D:4,~F:8,1,-16)
        {"RCA",
         [](const Params& p) {
             uint64_t d = p(4), f = p(8);
             Builder b(460, {{1, -2}, {1, -4}}, true);
             b.units({8, -8}).field(d, 4).field(f, 8).field(~d, 4).field(~f, 8).units({1, -16});
             return b.capture(58000);
         },
         analyze::Coding::pulse_distance, 0},
        // Velleman {38k,msb}<700,-5060|700,-7590>(1:1,T:1,D:3,F:6,700,-55m)
        {"Velleman",
         [](const Params& p) {
             uint64_t t = p(1), d = p(3), f = p(6);
             Builder b(1, {{700, -5060}, {700, -7590}}, true);
             b.field(1, 1).field(t, 1).field(d, 3).field(f, 6).us({700, -55000});
             return b.capture(38000);
         },
         analyze::Coding::pulse_distance, 0},
        // Akai {38k,289}<1,-2.6|1,-6.3>(D:3,F:7,1,^25.3m)
        {"Akai",
         [](const Params& p) {
             uint64_t d = p(3), f = p(7);
             Builder b(289, {{1, -2.6}, {1, -6.3}});
             b.field(d, 3).field(f, 7).units({1}).extent(25300);
             return b.capture(38000);
         },
         analyze::Coding::pulse_distance, 0, 3.0},
        // Dish_Network {57.6k,406}<1,-7|1,-4>(1,-15,(F:-6,S:5,D:5,1,-15)+)
        {"Dish_Network",
         [](const Params& p) {
             uint64_t f = p(6), s = p(5), d = p(5);
             uint64_t reversed = 0;
             for (int i = 0; i < 6; ++i) reversed |= ((f >> i) & 1) << (5 - i);
             Builder b(406, {{1, -7}, {1, -4}});
             b.units({1, -15});
             for (int copy = 0; copy < 2; ++copy)
                 b.field(reversed, 6).field(s, 5).field(d, 5).units({1, -15});
             return b.capture(57600);
         },
         analyze::Coding::pulse_distance, 0},
        // PCTV {38.4k,832}<-1|1>(2,-8,1,D:8,F:8,2,-100m)
        {"PCTV",
         [](const Params& p) {
             uint64_t d = p(8), f = p(8);
             Builder b(832, {{-1}, {1}});
             b.units({2, -8, 1}).field(d, 8).field(f, 8).units({2}).us({-100000});
             return b.capture(38400);
         },
         analyze::Coding::serial, 0},
        // GwtS {38.005k,417,lsb}<1|-1>(0:1,D:8,1:2,F:8,1:2,CRC:8,1:1)
        {"GwtS",
         [](const Params& p) {
             uint64_t d = p(8), f = p(8), crc = p(8);
             Builder b(417, {{1}, {-1}});
             b.field(0, 1).field(d, 8).field(3, 2).field(f, 8).field(3, 2).field(crc, 8).field(1,
                                                                                               1);
             b.us({-30000});
             return b.capture(38005);
         },
         analyze::Coding::serial, 0},
        // Zaptor-36 {36k,330,msb}<-1,1|1,-1>(8,-6,2,D:8,T:1,S:7,F:8,E:4,C:4,-74m)
        //   {C = (D:4+D:4:4+S:4+S:3:4+8*T+F:4+F:4:4+E)&15}
        {"Zaptor-36",
         [](const Params& p) {
             uint64_t d = p(8), t = p(1), s = p(7), f = p(8), e = p(4);
             uint64_t c =
                 low(d, 4) + (d >> 4) + low(s, 4) + (s >> 4) + 8 * t + low(f, 4) + (f >> 4) + e;
             Builder b(330, {{-1, 1}, {1, -1}}, true);
             b.units({8, -6, 2})
                 .field(d, 8)
                 .field(t, 1)
                 .field(s, 7)
                 .field(f, 8)
                 .field(e, 4)
                 .field(c, 4);
             b.us({-74000});
             return b.capture(36000);
         },
         analyze::Coding::biphase_inverted, 1},
        // Kaseikyo {37k,432}<1,-1|1,-3>(8,-4,M:8,N:8,X:4,D:4,S:8,F:8,E:4,C:4,1,-173)
        //   {X=((M^N)::4)^(M^N), chksum=D^S^F^(E*16), C=chksum::4 ^ chksum}
        {"Kaseikyo",
         [](const Params& p) {
             uint64_t m = p(8), n = p(8), d = p(4), s = p(8), f = p(8), e = p(4);
             uint64_t x = low(((m ^ n) >> 4) ^ (m ^ n), 4);
             uint64_t sum = d ^ s ^ f ^ (e * 16);
             Builder b(432, {{1, -1}, {1, -3}});
             b.units({8, -4}).field(m, 8).field(n, 8).field(x, 4).field(d, 4).field(s, 8).field(f,
                                                                                                8);
             b.field(e, 4).field((sum >> 4) ^ sum, 4).units({1, -173});
             return b.capture(37000);
         },
         analyze::Coding::pulse_distance, 2},
        // XMP
        // {38k,136,msb}<210u,-760u|210u,-896u|...|210u,-2800u>(S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,
        //   -13.8m,S:4:4,C2:4,T:4,S:4,F:16,210u,-80.4m){C1=-(S+S::4+15+OEM+OEM::4+D+D::4),
        //   C2=-(S+S::4+T+F+F::4+F::8+F::12)}, the first frame (T=0)
        {"XMP",
         [](const Params& p) {
             uint64_t s = p(8), oem = p(8), d = p(8), f = p(16), t = 0;
             synth::Coding coding;
             for (int v = 0; v < 16; ++v) coding.push_back({210, -760.0 - 136 * v});
             auto nibbles = [](uint64_t v, int count) {
                 uint64_t sum = 0;
                 for (int i = 0; i < count; ++i) sum += (v >> (4 * i)) & 15;
                 return sum;
             };
             uint64_t c1 = low(0 - (nibbles(s, 2) + 15 + nibbles(oem, 2) + nibbles(d, 2)), 4);
             uint64_t c2 = low(0 - (nibbles(s, 2) + t + nibbles(f, 4)), 4);
             Builder b(1, coding, true);
             b.field(s >> 4, 4).field(c1, 4).field(s, 4).field(15, 4).field(oem, 8).field(d, 8).us(
                 {210, -13800});
             b.field(s >> 4, 4).field(c2, 4).field(t, 4).field(s, 4).field(f, 16).us({210, -80400});
             return b.capture(38000);
         },
         analyze::Coding::pulse_symbols, 2},
        // Fujitsu_Aircon
        // {38.4k,413}<1,-1|1,-3>(8,-4,A0:8,...,A7:8,wOn:4,A:4,B:4,C:4,D:4,E:4,tOff:11,fOff:1,
        //   tOn:11,fOn:1,A14:8,A15:8,1,-104.3m){A0=20,A1=99,A2=0,A3=16,A4=16,A5=254,A6=9,A7=48,A14=32,
        //   A15=256-(16*A+wOn+(16*C+B)+(16*E+D)+tOff:8+(tOff:3:8+fOff*8+16*tOn:4)+(tOn:7:4+128*fOn)+80)%256}
        {"Fujitsu_Aircon",
         [](const Params& p) {
             uint64_t won = p(1), a = p(4), bb = p(4), c = p(4), d = p(4), e = p(4);
             uint64_t toff = p(10), foff = p(1), ton = p(10), fon = p(1);
             uint64_t sum = 16 * a + won + (16 * c + bb) + (16 * e + d) + low(toff, 8) +
                            ((toff >> 8) + foff * 8 + 16 * low(ton, 4)) + ((ton >> 4) + 128 * fon) +
                            80;
             Builder b(413, {{1, -1}, {1, -3}});
             b.units({8, -4});
             for (uint64_t v : {20, 99, 0, 16, 16, 254, 9, 48}) b.field(v, 8);
             b.field(won, 4).field(a, 4).field(bb, 4).field(c, 4).field(d, 4).field(e, 4);
             b.field(toff, 11).field(foff, 1).field(ton, 11).field(fon, 1).field(32, 8);
             b.field(256 - sum % 256, 8).units({1}).us({-104300});
             return b.capture(38400);
         },
         analyze::Coding::pulse_distance, 1},
        // MCE {36k,444,msb}<-1,1|1,-1>(6,-2,1:1,6:3,-2,2,OEM1:8,S:8,T:1,D:7,F:8,^107m){OEM1=128}
        {"MCE",
         [](const Params& p) {
             uint64_t s = p(8), t = p(1), d = p(7), f = p(8);
             Builder b(444, {{-1, 1}, {1, -1}}, true);
             b.units({6, -2})
                 .field(1, 1)
                 .field(6, 3)
                 .units({-2, 2})
                 .field(128, 8)
                 .field(s, 8)
                 .field(t, 1);
             b.field(d, 7).field(f, 8).extent(107000);
             return b.capture(36000);
         },
         analyze::Coding::biphase_inverted, 0},
        // NRC17
        // {500,38k}<-1,1|1,-1>(1,-5,1:1,254:8,255:8,-28,(1,-5,1:1,F:8,D:8,-220)*,1,-5,1:1,254:8,
        //   255:8,-200), with one repeat
        {"NRC17",
         [](const Params& p) {
             uint64_t f = p(8), d = p(8);
             Builder b(500, {{-1, 1}, {1, -1}});
             b.units({1, -5}).field(1, 1).field(254, 8).field(255, 8).units({-28});
             b.frame().units({1, -5}).field(1, 1).field(f, 8).field(d, 8).units({-220});
             b.frame().units({1, -5}).field(1, 1).field(254, 8).field(255, 8).units({-200});
             return b.capture(38000);
         },
         analyze::Coding::biphase_inverted, 0},
        // Thomson7 {33k,500}<1,-4|1,-9>(D:4,T:1,F:7,1,^80m)
        {"Thomson7",
         [](const Params& p) {
             uint64_t d = p(4), t = p(1), f = p(7);
             Builder b(500, {{1, -4}, {1, -9}});
             b.field(d, 4).field(t, 1).field(f, 7).units({1}).extent(80000);
             return b.capture(33000);
         },
         analyze::Coding::pulse_distance, 0},
        // Epson {38.4k,577}<2,-1|1,-2|1,-1|2,-2>((4,-1,D:8,T1:2,OBC:6,T2:2,S:8,1,-75m)*,
        //   (4,-1,D:8,~F1:2,OBC:6,~F2:2,S:8,1,-250m)), one frame of each
        {"Epson",
         [](const Params& p) {
             uint64_t d = p(8), t1 = p(2), obc = p(6), t2 = p(2), s = p(8), f1 = p(2), f2 = p(2);
             Builder b(577, {{2, -1}, {1, -2}, {1, -1}, {2, -2}});
             b.units({4, -1})
                 .field(d, 8)
                 .field(t1, 2)
                 .field(obc, 6)
                 .field(t2, 2)
                 .field(s, 8)
                 .units({1})
                 .us({-75000});
             b.frame().units({4, -1}).field(d, 8).field(~f1, 2).field(obc, 6).field(~f2, 2).field(
                 s, 8);
             b.units({1}).us({-250000});
             return b.capture(38400);
         },
         analyze::Coding::pulse_symbols, 0},
        // Amino {37.3k,268,msb}<-1,1|1,-1>(T=1,(7,-6,3,D:4,1:1,T:1,1:2,0:8,F:8,15:4,C:4,-79m,T=0)+)
        //   {C=(D:4+4*T+9+F:4+F:4:4+15)&15}, the first frame and one repeat. Its nibble checksums
        //   take six or seven values over 8 signals: less evidence than the search needs.
        {"Amino",
         [](const Params& p) {
             uint64_t d = p(4), f = p(8);
             Builder b(268, {{-1, 1}, {1, -1}}, true);
             for (uint64_t t : {1, 0}) {
                 uint64_t c = low(d + 4 * t + 9 + low(f, 4) + (f >> 4) + 15, 4);
                 b.frame()
                     .units({7, -6, 3})
                     .field(d, 4)
                     .field(1, 1)
                     .field(t, 1)
                     .field(3, 2)
                     .field(0, 8);
                 b.field(f, 8).field(15, 4).field(c, 4).us({-79000});
             }
             return b.capture(37300);
         },
         analyze::Coding::biphase_inverted, -1},
        // Metz19 {37.9k,106,msb}<4,-9|4,-16>(8,-22,T:1,D:3,~D:3,F:6,~F:6,4,-125m)
        {"Metz19",
         [](const Params& p) {
             uint64_t t = p(1), d = p(3), f = p(6);
             Builder b(106, {{4, -9}, {4, -16}}, true);
             b.units({8, -22})
                 .field(t, 1)
                 .field(d, 3)
                 .field(~d, 3)
                 .field(f, 6)
                 .field(~f, 6)
                 .units({4})
                 .us({-125000});
             return b.capture(37900);
         },
         analyze::Coding::pulse_distance, 0},
        // RC6-M-56 {36k,444,msb}<-1,1|1,-1>(6,-2,1:1,M:3,<-2,2|2,-2>(T:1),C:56,-131.0m)
        {"RC6-M-56",
         [](const Params& p) {
             uint64_t m = p(3), t = p(1), c = p(56);
             Builder b(444, {{-1, 1}, {1, -1}}, true);
             b.units({6, -2})
                 .field(1, 1)
                 .field(m, 3)
                 .field(t, 1, {{-2, 2}, {2, -2}})
                 .field(c, 56)
                 .us({-131000});
             return b.capture(36000);
         },
         analyze::Coding::biphase_inverted, 0},
    };
    return all;
}

class Blind : public testing::TestWithParam<Case> {};

TEST_P(Blind, RendersEverySetAndCompletesANinth) {
    const Case& c = GetParam();
    std::seed_seq seed(c.name, c.name + std::strlen(c.name));
    std::mt19937_64 random(seed);
    Params params = [&](int bits) { return low(random(), bits); };
    std::vector<Capture> signals;
    for (int i = 0; i < 8; ++i) signals.push_back(c.signal(params));
    analyze::Analysis a = analyze::analyze_captures(signals);
    ASSERT_TRUE(a.found) << analyze::format_report(a);
    std::string report = analyze::format_report(a);
    SCOPED_TRACE(report);
    EXPECT_EQ(a.structure.coding, c.coding);
    for (size_t i = 0; i < signals.size(); ++i) {
        ASSERT_TRUE(a.signals[i].fits) << i;
        std::vector<double> rendered = analyze::render(a.structure, a.signals[i].payload);
        EXPECT_EQ(synth::compare_runs(signals[i].durations_us, rendered, c.tolerance), "")
            << "signal " << i;
    }
    irp::Plan plan;
    std::string why;
    ASSERT_TRUE(analyze::compile_irp(a.irp, plan, why)) << why << "\n" << a.irp;
    for (size_t i = 0; i < signals.size(); ++i) {
        std::vector<uint32_t> engine;
        ASSERT_TRUE(analyze::render_press(
            plan, analyze::engine_parameters(a.layout, a.signals[i].payload), engine, why))
            << why;
        std::vector<double> as_double(engine.begin(), engine.end());
        EXPECT_EQ(synth::compare_runs(signals[i].durations_us, as_double, c.tolerance), "")
            << "the engine, signal " << i << "\n"
            << a.irp;
    }
    if (c.checksums >= 0) {
        EXPECT_EQ(int(a.layout.checksums.size()), c.checksums);
    }

    Capture ninth = c.signal(params);
    std::vector<uint8_t> payload;
    ASSERT_TRUE(analyze::read_payload(a.structure, ninth.durations_us, payload, 0.01, 2));
    std::vector<uint8_t> completed = analyze::complete_payload(a.layout, payload);
    EXPECT_EQ(completed, payload) << "the ninth set breaks an inferred relation";
    EXPECT_EQ(synth::compare_runs(ninth.durations_us, analyze::render(a.structure, completed),
                                  c.tolerance),
              "");
}

INSTANTIATE_TEST_SUITE_P(PublishedDefinitions, Blind, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
