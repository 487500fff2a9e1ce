#include "irtool/irp/decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "irp_signals.h"
#include "irtool/irp/renderer.h"

namespace {

using irp::NamedValue;

std::string parameters_text(const std::vector<NamedValue>& parameters) {
    std::string out;
    for (const NamedValue& p : parameters) {
        out += (out.empty() ? "" : ",") + p.name + "=" + std::to_string(p.value);
    }
    return out;
}

// The reading of `signal` from its first mark, or "none".
std::string read(const irp::Plan& plan, const std::vector<uint32_t>& signal,
                 const irp::Tolerance& tolerance = irp::Tolerance{}, size_t start = 0,
                 bool reject_repeatless = false) {
    irp::Decodable d;
    d.plan = &plan;
    d.reject_repeatless = reject_repeatless;
    d.tolerance = tolerance;
    d.lead_in_us = irp::lead_in_of(plan, tolerance);
    d.most_first_marks = irp::most_first_marks(plan);
    irp::Reading r;
    if (!irp::decode_at(d, signal, start, nullptr, r)) return "none";
    return parameters_text(r.parameters);
}

// Protocols of the public IRP database, one or more for each part of the
// notation a decoder must undo.
const char* const ROUND_TRIP[] = {
    // pulse distance, a complement, a repeat frame of its own
    "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
    "[D:0..255,S:0..255=255-D,F:0..255]",
    // the whole frame repeated
    "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m)* [D:0..255,S:0..255=255-D,F:0..255]",
    // a lead-in on the first frame only
    "{37.9k,527,33%}<1,-1|1,-3>(16,-8,D:8,F:8,1,^59.08m,(D:8,F:8,1,^46.42m)*) [D:0..255,F:0..255]",
    // pulse width
    "{40k,600}<1,-1|2,-1>(4,-1,F:7,D:5,S:8,^45m)*[D:0..31,S:0..255,F:0..127]",
    // two halves in one copy
    "{38k,264}<1,-3|1,-7>(D:5,F:8,0:2,1,-165,D:5,~F:8,3:2,1,-165)* [D:0..31,F:0..255]",
    // bi-phase with a toggle, a bit of a parameter's complement, a gap inside
    "{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)[D:0..31,F:0..127,T@:0..1=0]",
    "{36k,msb,889}<1,-1|-1,1>((1,~S:1:6,T:1,D:5,-4,S:6,F:6,^114m)*,T=1-T) "
    "[D:0..31,S:0..127,F:0..63,T@:0..1=0]",
    // bi-phase with a bit of double length through a bitspec of its own
    "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,0:3,<-2,2|2,-2>(T:1),D:8,F:8,^107m)*,T=1-T) "
    "[D:0..255,F:0..255,T@:0..1=0]",
    "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,M:3,<-2,2|2,-2>(T:1),OEM1:8,OEM2:8,D:8,F:8,^107m)*,"
    "T=1-T)[OEM1:0..255,OEM2:0..255,D:0..255,F:0..255,M:0..7,T@:0..1=0]",
    "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,6:3,-2,2,OEM1:8,S:8,T:1,D:7,F:8,^107m)*,T=1-T) "
    "{OEM1=128}[D:0..127,S:0..255,F:0..255,T@:0..1=0]",
    // checks computed from definitions, some sent before what they check
    "{37k,432}<1,-1|1,-3>(8,-4,M:8,N:8,X:4,D:4,S:8,F:8,E:4,C:4,1,-173)* {X=((M^N)::4)^(M^N), "
    "chksum=D^S^F^(E*16), C=chksum::4 ^ chksum}[D:0..15,S:0..255,F:0..255,E:0..15,M:0..255,"
    "N:0..255]",
    "{37k,432}<1,-1|1,-3>(8,-4,84:8,50:8,0:4,D:4,S:4,F:12,((D*16)^S^(F*16)^(F:8:4)):8,1,-173)* "
    "[D:0..15,S:0..15,F:0..4095]",
    "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,C:1,F:7,PairID:8,1,^108m,(16,-4,1,^108m)*)"
    "{C=1-(#F+#PairID)%2,S=135}[D:0..255=238,F:0..127,PairID:0..255]",
    "{37.3k,992}<1,-1|1,-3>(5,-2,F:6,D:2,C:4,1,-60)*{C= ((#(F&25) + #(D&5))&1) + "
    "2*((#(F&43) + #(D&7))&1) + 4*((#(F&22) + #(D&7))&1) + 8*((#(F&44) + #(D&6))&1)}"
    "[D:0..3, F:0..63]",
    "{38.7k,490}<1,-4.5|1,-9>(18,-9,F:8,D:4,C:4,1,-84,(18,-4.5,1,-178)*){C = -(D + F:4 + F:4:4)} "
    "[D:0..15,F:0..255]",
    // a bit field of a parameter's higher bits, reversed ones
    "{33k,500}<1,-4|1,-9>((D:4,T:1,D:1:4,F:6,1,^80m)*,T=1-T)[D:0..31,F:0..63,T@:0..1=0]",
    "{57.6k,406}<1,-7|1,-4>(1,-15,(F:-6,S:5,D:5,1,-15)+) [F:0..63,S:0..31,D:0..31]",
    "{40.8k,565}<2,-12|7,-7>(F:5,N:-4,21,-7,(7,-7,F:5,~F:5,21,-7)+)[F:0..31,N:0..15]",
    // two bits a symbol, lsb and msb, bitfields across symbols
    "{38.4k,577}<2,-1|1,-2|1,-1|2,-2>((4,-1,D:8,T1:2,OBC:6,T2:2,S:8,1,-75m)*,(4,-1,D:8,~F1:2,"
    "OBC:6,~F2:2,S:8,1,-250m))[D:0..255,S:0..255,OBC:0..63,T1:0..3,T2:0..3,F1:0..3,F2:0..3]",
    "{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>((15,-10,D:8,S:8,T:1,X:7,F:8,6,^100m)*,T=1-T) "
    "[D:0..255,S:0..255,F:0..255,T@:0..1=0,X:0..127]",
    "{35.7k,578,msb}<-4,2|-3,1,-1,1|-2,1,-2,1|-1,1,-3,1>(806u,-2960u,1346u,T:1,F:8,D:7,-100)*"
    "[D:0..127,F:0..255,T@:0..1=0]",
    "{56k,105, msb}<-2,2|-3,1|1,-3|2,-2>(T=0,(2,-2,D:6,S:6,T:2,F:7,~F:1,^95m,T=1)+)  "
    "[D:0..63, S:0..63, F:0..127]",
    "{36k,290,msb}<2,-2|2,-3|2,-4|2,-5>(1000u,-2,D:8,F:8,C:4,2,^30m)* {C=(D:4:4^D:4^F:4:4^F:4)} "
    "[D:0..255,F:0..255]",
    // sixteen entries, half-frames, a variation with no repeat mark
    "{38k,136,msb}<210u,-760u|210u,-896u|210u,-1032u|210u,-1168u|210u,-1304u|210u,-1449u|"
    "210u,-1576u|210u,-1712u|210u,-1848u|210u,-1984u|210u,-2120u|210u,-2256u|210u,-2392u|"
    "210u,-2528u|210u,-2664u|210u,-2800u>([T=0][T=8],S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,"
    "-13.8m,S:4:4,C2:4,T:4,S:4,F:16,210u,-80.4m){ C1=-(S+S::4+15+OEM+OEM::4+D+D::4), "
    "C2=-(S+S::4+T+F+F::4+F::8+F::12) }[F:0..65535,D:0..255,S:0..255,OEM:0..255=68]",
    "{38k,600,msb}<1,-1|1,-2|2,-1|2,-2>([10][5],-2,D:4,F:8,C:4,1,-50)"
    "{C=7*(F:2:6)+5*(F:2:4)+3*(F:2:2)+(F:2)}[D:0..15,F:0..255]",
    // assignments around copies, endings, empty alternatives
    "{37.3k,268,msb}<-1,1|1,-1>(T=1,(7,-6,3,D:4,1:1,T:1,1:2,0:8,F:8,15:4,C:4,-79m,T=0)+)"
    "{C =(D:4+4*T+9+F:4+F:4:4+15)&15} [D:0..15,F:0..255]",
    "{38.6k,480}<1,-1|-1,1>([P=0][P=1][P=2],4,-1,D:5,P:2,F:6,C:4,-48m)+{C=3+#D+#P+#F}"
    "[D:0..31,F:0..63]",
    "{36k,330,msb}<-1,1|1,-1>([][T=0][T=1],8,-6,2,D:8,T:1,S:7,F:8,E:4,C:4,-74m)"
    "{C = (D:4+D:4:4+S:4+S:3:4+8*T+F:4+F:4:4+E)&15}[D:0..255,S:0..127,F:0..127,E:0..15]",
    "{30.3k,512}<-1,1|1,-1>(1,-5,1023:10, -44, (1,-5,1:1,F:6,D:3,-236)+ ,1,-5,1023:10,-44)"
    "[F:0..63,D:0..7]",
    "{38k}<-624,468|468,-624>(S=0,(1820,-590,0:1,D:4,F:7,S:1,C:4,1:1,-143m,S=1)3) "
    "{C= F:4:0 + F:3:4 + 8*S } [D:0..15, F:0..127]",
    // constant bitfields through nested bitspecs, a width from a definition
    "{0k,388}<1,-3|3,-1>(<0:2|2:2>((D-1):4,(S-1):4),40:7,F:1,0:1,-10.2m)*[D:1..16,S:1..16,F:0..1]",
    "{38.8k,310,msb}<-1|1>(<8:4|4:4|2:4|1:4>(3,3:2,D:8,F:8,S:8,E:4,C:4,-77))* "
    "{C = D:4 + D:4:4 + F:4 + F:4:4 + S:4 + S:4:4 + E} [D:0..255, S:0..255, F:0..255, E:0..15=0]",
    "{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1:2|2:2>(F:D),-90m)*{D=5}[S:0..1,F:0..31]",
    // gaps that depend on the bit before (B&O)
    "{455k,3125,msb}<200u,-zeroGap,zeroGap=2,oneGap=3 | 200u,-oneGap,zeroGap=1,oneGap=2>"
    "(200u,-1,200u,-1,200u,-5,D:9,F:8,200u,-4,200u,-100m){zeroGap=1, oneGap=3}"
    "[D:0..511,F:0..255]",
    // one duration a bit; a frame that ends with its last bit
    "{38.005k,417,lsb}<1|-1>(0:1,D:8,1:2,F:8,1:2,CRC:8,1:1)[D:0..255=144,F:0..255,CRC:0..255]",
    "{40k,2300,msb}<-1|1>(255:8,X:24,0:4)*[X:0..0xFFFFFF]",
    // durations in carrier periods, a short lead-out
    "{33k,1}<16p,-240p|16p,-175p>(F:1)2[F:0..1]",
    "{35.7k}<308,-881|669,-520>(2072,-484,F:2,D:3,C:4,-2300)*{C = F*4 + D + 3}[F:0..3,D:0..7]",
    "{37.9k,106,msb}<4,-9|4,-16>((8,-22,T:1,D:3,~D:3,F:6,~F:6,4,-125m)*,T=1-T)"
    "[D:0..7,F:0..63,T@:0..1=0]",
    // bi-phase ending with a flash before its lead-out
    "{38k, 300, msb}<-1,1|1,-1>((1,-1,D:10, S:8, F:8, T:1, -1, 1,-82m)*,T=1-T) "
    "[D:0..1023,S:0..255,F:0..255,T@:0..1=0]",
    // 64 bits in one field
    "{36k,444,msb}<-1,1|1,-1>(6,-2,1:1,M:3,<-2,2|2,-2>(T:1),C:56,-131.0m)*"
    "[M:0..7,T@:0..1=0,C:0..72057594037927935]",
};

// Every protocol's rendering, held for two repeats, reads back as the
// same parameters (with the defaults of those not given).
TEST(Decoder, ReadsBackWhatTheRendererSends) {
    std::mt19937_64 random(24);
    for (const char* text : ROUND_TRIP) {
        const irp::Plan plan = plan_of(text);
        ASSERT_TRUE(plan.decodable) << text << ": " << plan.not_decodable;
        for (int n = 0; n < 25; ++n) {
            std::vector<NamedValue> given;
            for (const irp::Parameter& p : plan.irp.parameters) {
                if (p.default_node >= 0 && random() % 2 == 0) continue;
                const uint64_t span = p.max - p.min;
                const uint64_t v = span == ~uint64_t(0) ? random() : p.min + random() % (span + 1);
                given.push_back({plan.irp.pool.name(p.name), int64_t(v)});
            }
            irp::Rendering r;
            std::string why;
            ASSERT_TRUE(irp::render(plan, given, r, why)) << text << ": " << why;
            irp::Environment env(plan.irp);
            ASSERT_TRUE(irp::complete_parameters(plan, given, env, why));
            std::vector<NamedValue> all;
            for (const irp::Parameter& p : plan.irp.parameters) {
                all.push_back({plan.irp.pool.name(p.name), env.raw(p.name)});
            }
            const std::vector<uint32_t> signal = held(r, 2);
            EXPECT_EQ(read(plan, signal), parameters_text(all))
                << text << "\n  " << text_of(signal);
        }
    }
}

// The public IRP database's own test signals (IrpTransmogrifier's protocol
// tests, in Pronto hex or microseconds) read as it reads them.
TEST(Decoder, ReadsThePublicDatabasesTestSignals) {
    const struct Case {
        const char* what;
        const char* irp;
        std::vector<uint32_t> signal;
        const char* parameters;
    } cases[] = {
        {"Anthem: a counted stream inside the repeating one",
         "{38.0k,605}<1,-1|1,-3>((8000u,-4000u,D:8,S:8,F:8,C:8,1,-25m)2, 8000u,-4000u,D:8,S:8,F:8,"
         "C:8,1,-100)* { C=~(D+S+F+255):8} [D:0..255,S:0..255,F:0..255]",
         pronto_signal(
             "0000 006D 0000 0066 0130 0098 0017 0017 0017 0017 0017 0045 0017 0045 0017 0017 0017 "
             "0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0045 0017 0045 0017 0045 "
             "0017 0017 0017 0017 0017 0017 0017 0045 0017 0017 0017 0017 0017 0017 0017 0045 0017 "
             "0017 0017 0017 0017 0017 0017 0045 0017 0017 0017 0045 0017 0045 0017 0017 0017 0017 "
             "0017 0045 0017 03B6 0130 0098 0017 0017 0017 0017 0017 0045 0017 0045 0017 0017 0017 "
             "0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0045 0017 0045 0017 0045 "
             "0017 0017 0017 0017 0017 0017 0017 0045 0017 0017 0017 0017 0017 0017 0017 0045 0017 "
             "0017 0017 0017 0017 0017 0017 0045 0017 0017 0017 0045 0017 0045 0017 0017 0017 0017 "
             "0017 0045 0017 03B6 0130 0098 0017 0017 0017 0017 0017 0045 0017 0045 0017 0017 0017 "
             "0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0017 0045 0017 0045 0017 0045 "
             "0017 0017 0017 0017 0017 0017 0017 0045 0017 0017 0017 0017 0017 0017 0017 0045 0017 "
             "0017 0017 0017 0017 0017 0017 0045 0017 0017 0017 0045 0017 0045 0017 0017 0017 0017 "
             "0017 0045 0017 08FB",
             1),
         "D=12,S=56,F=34"},
        {"RC6-M-32",
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,M:3,<-2,2|2,-2>(T:1),OEM1:8,OEM2:8,D:8,F:8,^107m)*,"
         "T=1-T)[OEM1:0..255,OEM2:0..255,D:0..255,F:0..255,M:0..7,T@:0..1=0]",
         pronto_signal(
             "0000 0073 0000 001E 0060 0020 0010 0020 0020 0010 0010 0010 0020 0020 0010 0010 0010 "
             "0010 0010 0020 0010 0010 0010 0010 0020 0010 0010 0010 0010 0010 0010 0020 0020 0020 "
             "0020 0010 0010 0010 0010 0020 0010 0010 0010 0010 0010 0010 0020 0020 0020 0010 0010 "
             "0020 0020 0010 0010 0020 0020 0010 0010 0010 0010 0010 0010 09DD",
             1),
         "OEM1=227,OEM2=215,D=11,F=111,M=3,T=1"},
        {"MCE: a definition sent as a field",
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,6:3,-2,2,OEM1:8,S:8,T:1,D:7,F:8,^107m)*,T=1-T) "
         "{OEM1=128}[D:0..127,S:0..255,F:0..255,T@:0..1=0]",
         pronto_signal(
             "0000 0073 0000 0020 0060 0020 0010 0010 0010 0010 0010 0020 0010 0020 0030 0020 0010 "
             "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0020 0010 "
             "0010 0010 0010 0020 0010 0010 0010 0010 0020 0020 0010 0010 0010 0010 0020 0010 0010 "
             "0020 0010 0010 0010 0010 0010 0010 0020 0020 0010 0010 0010 0010 0020 0020 0010 09CD",
             1),
         "D=12,S=56,F=34,T=1"},
        {"entone: a 44-bit constant, definitions as constant fields",
         "{36k,444,msb}<-1,1|1,-1>(6,-2,1:1,M:3,<-2,2|2,-2>(T:1),0xE60396FFFFF:44,F:8,0:4,"
         "-131.0m)*{M=6,T=0}[F:0..255]",
         pronto_signal(
             "0000 0073 0000 0035 0060 0020 0010 0010 0010 0010 0010 0020 0010 0020 0030 0010 0010 "
             "0010 0010 0020 0010 0010 0020 0010 0010 0020 0010 0010 0010 0010 0010 0010 0010 0010 "
             "0010 0010 0010 0010 0020 0010 0010 0010 0010 0020 0010 0010 0020 0020 0020 0010 0010 "
             "0020 0020 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
             "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
             "0010 0010 0010 0010 0010 0010 0020 0010 0010 0020 0020 0020 0020 0020 0020 0010 0010 "
             "0010 0010 0010 0010 0010 0010 0010 126C",
             1),
         "F=42"},
        {"RC5x: a gap inside the frame",
         "{36k,msb,889}<1,-1|-1,1>((1,~S:1:6,T:1,D:5,-4,S:6,F:6,^114m)*,T=1-T) "
         "[D:0..31,S:0..127,F:0..63,T@:0..1=0]",
         pronto_signal("0000 0073 0000 000F 0040 0020 0020 0040 0020 0020 0020 0020 0040 0020 "
                       "0020 00C0 0040 0040 0040 0040 0040 0020 0020 0020 0020 0040 0020 0020 "
                       "0020 0020 0020 0020 0020 0AA8",
                       1),
         "D=28,S=106,F=15,T=0"},
        {"Rs200: fields of expressions, a parity, durations in carrier periods",
         "{35.7k,msb}<50p,-120p|21p,-120p>(25:6,(H4-1):2,(H3-1):2,(H2-1):2,(H1-1):2,P:1,(D-1):3,"
         "F:2,0:2,sum:4,-1160p)*{   P=~(#(D-1)+#F):1,sum=9+((H4-1)*4+(H3-1)) + ((H2-1)*4+(H1-1)) "
         "+ (P*8+(D-1)) + F*4}[H1:1..4, H2:1..4, H3:1..4, H4:1..4, D:1..6, F:0..2]",
         pronto_signal("0000 0074 0000 001A 0032 0078 0015 0078 0015 0078 0032 0078 0032 0078 "
                       "0015 0078 0015 0078 0015 0078 0015 0078 0032 0078 0032 0078 0015 0078 "
                       "0032 0078 0032 0078 0015 0078 0032 0078 0015 0078 0032 0078 0015 0078 "
                       "0032 0078 0032 0078 0032 0078 0015 0078 0015 0078 0032 0078 0015 0500",
                       1),
         "H1=1,H2=2,H3=3,H4=4,D=3,F=2"},
        {"Solidtek16: a counted stream and an assigned bit",
         "{38k}<-624,468|468,-624>(S=0,(1820,-590,0:1,D:4,F:7,S:1,C:4,1:1,-143m,S=1)3) "
         "{C= F:4:0 + F:3:4 + 8*S } [D:0..15, F:0..127]",
         pronto_signal(
             "0000 006D 002E 0000 0045 002E 0012 0018 0012 0018 0024 0018 0012 0018 0012 0018 0012 "
             "0018 0012 002F 0024 002F 0012 0018 0012 0018 0012 0018 0012 0018 0012 0018 0024 0018 "
             "0012 1552 0045 002E 0012 0018 0012 0018 0024 0018 0012 0018 0012 0018 0012 0018 0012 "
             "002F 0024 002F 0012 0018 0024 002F 0012 0018 0012 0018 0012 0018 0024 1552 0045 002E "
             "0012 0018 0012 0018 0024 0018 0012 0018 0012 0018 0012 0018 0012 002F 0024 002F 0012 "
             "0018 0024 002F 0012 0018 0012 0018 0012 0018 0024 1552",
             0),
         "D=12,F=23"},
        {"Zaptor-36: no intro, repeats and a different last frame",
         "{36k,330,msb}<-1,1|1,-1>([][T=0][T=1],8,-6,2,D:8,T:1,S:7,F:8,E:4,C:4,-74m)"
         "{C = (D:4+D:4:4+S:4+S:3:4+8*T+F:4+F:4:4+E)&15}[D:0..255,S:0..127,F:0..127,E:0..15]",
         runs_of(
             "2640 1980 660 330 660 660 330 330 660 660 330 330 660 660 330 330 660 660 660 660 "
             "660 660 330 330 330 330 660 330 330 660 660 330 330 330 330 330 330 660 660 660 "
             "660 330 330 660 660 74330 "
             "2640 1980 660 330 660 660 330 330 660 660 330 330 660 660 330 330 660 660 660 660 "
             "660 660 330 330 330 330 660 330 330 660 660 330 330 330 330 330 330 660 660 660 "
             "660 330 330 660 660 74330 "
             "2640 1980 660 330 660 660 330 330 660 660 330 330 660 330 330 660 660 660 660 660 "
             "660 660 330 330 330 330 660 330 330 660 660 330 330 330 330 330 330 660 660 660 "
             "330 330 660 660 660 74330"),
         "D=73,S=42,F=55,E=10"},
        {"IODATAn: parameters with defaults that the signal gives anyway",
         "{38k,550}<1,-1|1,-3>(16,-8,x:7,D:7,S:7,y:7,F:8,C:4,1,^108m)* {n = F:4 ^ F:4:4 ^ C:4} "
         "[D:0..127,S:0..127,F:0..255,C:0..15=0,x:0..127=0,y:0..127=0]",
         pronto_signal(
             "0000 006D 0000 002A 014E 00A7 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 "
             "0015 0015 0015 0015 0015 0015 0015 0015 003F 0015 003F 0015 0015 0015 0015 0015 0015 "
             "0015 0015 0015 003F 0015 0015 0015 0015 0015 0015 0015 003F 0015 0015 0015 0015 0015 "
             "0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 003F 0015 003F 0015 003F "
             "0015 0015 0015 003F 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 0015 "
             "0015 0015 0627",
             1),
         "D=12,S=34,F=23,C=0,x=0,y=0"},
        {"Velodyne: a complemented checksum among sixteen entries",
         "{38k,136,msb}<210u,-760u|210u,-896u|210u,-1032u|210u,-1168u|210u,-1304u|210u,-1449u|"
         "210u,-1576u|210u,-1712u|210u,-1848u|210u,-1984u|210u,-2120u|210u,-2256u|210u,-2392u|"
         "210u,-2528u|210u,-2664u|210u,-2800u>([T=0][T=8],S:4:4,~C:4,S:4,15:4,D:4,T:4,F:8,210u,"
         "-79m){C=(8+S:4+S:4:4+15+D+T+F:4+F:4:4)&15}[D:0..15,S:0..255,F:0..255]",
         pronto_signal("0000 006D 0009 0009 0008 0060 0008 0051 0008 0041 0008 006A 0008 0037 "
                       "0008 001D 0008 0032 0008 0022 0008 0BBA 0008 0060 0008 0027 0008 0041 "
                       "0008 006A 0008 0037 0008 0046 0008 0032 0008 0022 0008 0BBA",
                       1),
         "D=5,S=215,F=65"},
        {"Denon-K: a check byte of an expression",
         "{37k,432}<1,-1|1,-3>(8,-4,84:8,50:8,0:4,D:4,S:4,F:12,((D*16)^S^(F*16)^(F:8:4)):8,1,-173)*"
         " "
         "[D:0..15,S:0..15,F:0..4095]",
         pronto_signal(
             "0000 0070 0000 0032 0080 0040 0010 0010 0010 0010 0010 0030 0010 0010 0010 0030 0010 "
             "0010 0010 0030 0010 0010 0010 0010 0010 0030 0010 0010 0010 0010 0010 0030 0010 0030 "
             "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
             "0030 0010 0030 0010 0030 0010 0030 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
             "0010 0030 0010 0030 0010 0030 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
             "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0030 0010 0010 "
             "0010 0ACD",
             1),
         "D=12,S=3,F=56"},
        {"AdNotam: bi-phase with two start bits",
         "{35.7k,895,msb}<1,-1|-1,1>(1,-2,1,D:6,F:6,^114m)*[D:0..63,F:0..63]",
         pronto_signal("0000 0074 0000 000C 0020 0040 0040 0020 0020 0040 0020 0020 0040 0020 "
                       "0020 0020 0020 0020 0020 0020 0020 0020 0020 0040 0020 0020 0020 0C67",
                       1),
         "D=12,F=3"},
        {"RC6 with its toggle set",
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,0:3,<-2,2|2,-2>(T:1),D:8,F:8,^107m)*,T=1-T) "
         "[D:0..255,F:0..255,T@:0..1=0]",
         pronto_signal("0000 0073 0000 0013 0060 0020 0010 0020 0010 0010 0010 0010 0030 0030 "
                       "0010 0010 0010 0010 0020 0010 0010 0010 0010 0010 0010 0010 0010 0020 "
                       "0010 0010 0010 0010 0020 0010 0010 0010 0010 0010 0010 0020 0010 0BCD",
                       1),
         "D=31,F=30,T=1"},
        {"Apple: a parity bit sent before what it covers",
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,C:1,F:7,PairID:8,1,^108m,(16,-4,1,^108m)*)"
         "{C=1-(#F+#PairID)%2,S=135}[D:0..255=238,F:0..127,PairID:0..255]",
         pronto_signal(
             "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 "
             "0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 "
             "0016 0016 0016 0041 0016 0041 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 0016 "
             "0041 0016 0016 0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 0016 0041 "
             "0016 0016 0016 0622 015B 0057 0016 0E6C",
             1),
         "D=12,F=34,PairID=123"},
        {"Apple with its parity bit wrong",
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,C:1,F:7,PairID:8,1,^108m,(16,-4,1,^108m)*)"
         "{C=1-(#F+#PairID)%2,S=135}[D:0..255=238,F:0..127,PairID:0..255]",
         pronto_signal(
             "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 "
             "0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 "
             "0016 0016 0016 0041 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 0016 "
             "0041 0016 0016 0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 0016 0041 "
             "0016 0016 0016 0622 015B 0057 0016 0E6C",
             1),
         "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(plan_of(c.irp), c.signal), c.parameters)
            << c.what << "\n  " << text_of(c.signal);
    }
}

const char* const NEC1 =
    "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
    "[D:0..255,S:0..255=255-D,F:0..255]";
const char* const NEC1_D12_S34_F56 =
    "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 "
    "0016 0016 0016 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 "
    "0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 "
    "0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 "
    "0016 0041 0016 06A4 015B 0057 0016 0E6C";

// What comes before and after a reading: the lead-in it needs, the lead-out
// that ends it, and parameters out of their range.
TEST(Decoder, HoldsAReadingToItsLeadInAndLeadOut) {
    const irp::Plan nec1 = plan_of(NEC1);
    std::vector<uint32_t> signal = pronto_signal(NEC1_D12_S34_F56, 1);
    EXPECT_EQ(read(nec1, signal), "D=12,S=34,F=56");
    // A lead-out that runs long: the press ended later.
    signal.back() += 200000;
    EXPECT_EQ(read(nec1, signal), "D=12,S=34,F=56");
    // The signal ends with the last mark.
    signal.pop_back();
    EXPECT_EQ(read(nec1, signal), "D=12,S=34,F=56");
    // 15 ms after the last mark and something else comes: the repeat is no
    // frame of NEC1, and NEC1 is no NEC1 without its repeat.
    signal.push_back(15000);
    signal.push_back(500);
    EXPECT_EQ(read(nec1, signal, irp::Tolerance{}, 0, true), "none");
    EXPECT_EQ(read(nec1, signal), "D=12,S=34,F=56");  // the intro alone
    // A lead-out shorter than the protocol's own may be a protocol's
    // minimum lead-out that says so.
    irp::Tolerance shorter;
    shorter.minimum_leadout_us = 10000;
    EXPECT_EQ(read(nec1, signal, shorter, 0, true), "D=12,S=34,F=56");

    // Before the frame: a gap of at least the lead-in, or nothing.
    std::vector<uint32_t> after{500, 30000};
    after.insert(after.end(), signal.begin(), signal.end() - 2);
    EXPECT_EQ(read(nec1, after, irp::Tolerance{}, 2), "D=12,S=34,F=56");
    after[1] = 9000;
    EXPECT_EQ(read(nec1, after, irp::Tolerance{}, 2), "none");

    // Tivo is NEC1 with D=133 and S=48 only.
    const irp::Plan tivo = plan_of(
        "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,U:4,~F:4:4,1,-78,(16,-4,1,-173)*) "
        "[D:133..133=133,S:48..48=48,F:0..255,U:0..15]");
    EXPECT_EQ(read(tivo, pronto_signal(NEC1_D12_S34_F56, 1)), "none");
}

// A run counts within 25 % or 100 us of its nominal duration, whichever is
// wider, or what the protocol's tolerance says.
TEST(Decoder, TakesRunsWithinTheTolerance) {
    const irp::Plan plan = plan_of("{38k,1000}<1,-1|1,-3>(4,-4,D:2,1,-20m)[D:0..3]");
    irp::Tolerance tight;
    tight.relative = 0.1;
    tight.absolute_us = 50;
    const struct Case {
        const char* runs;
        const irp::Tolerance tolerance;
        const char* parameters;
    } cases[] = {
        {"+4000 -4000 +1000 -3000 +1000 -1000 +1000", {}, "D=1"},
        {"+5000 -3000 +1250 -2250 +750 -1250 +1000", {}, "D=1"},
        {"+5100 -4000 +1000 -3000 +1000 -1000 +1000", {}, "none"},
        {"+4000 -4000 +1000 -3000 +1000 -1000 +1260", {}, "none"},
        {"+4000 -4000 +1000 -3000 +1000 -1000 +1250 -20000", {}, "D=1"},
        // 100 us absolute where 25 % is less
        {"+4000 -4000 +1000 -3000 +1000 -1000 +1000", tight, "D=1"},
        {"+4400 -4000 +1000 -3000 +1000 -1000 +1000", tight, "D=1"},
        {"+4450 -4000 +1000 -3000 +1000 -1000 +1000", tight, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(plan, runs_of(c.runs), c.tolerance), c.parameters) << c.runs;
    }
}

// Bits of one unit of light or dark each: a run counts its units within
// half a unit and 100 us, or a tenth of the run (a remote's clock); never a
// quarter of a long run, which would let a random run fit a count two units
// off.
TEST(Decoder, CountsTheUnitsOfARunOfSingleUnitBits) {
    const irp::Plan plan = plan_of("{38k,400}<1|-1>(2,-2,1,-8,D:4,1,-20m)[D:0..15]");
    const irp::Plan short_units = plan_of("{38k,100}<1|-1>(2,-2,1,-8,D:4,1,-20m)[D:0..15]");
    const struct Case {
        const irp::Plan& plan;
        const char* runs;
        const char* parameters;
    } cases[] = {
        {plan, "+800 -800 +400 -4800 +400 -20000", "D=15"},
        {plan, "+800 -800 +400 -4400 +800 -20000", "D=7"},
        {plan, "+860 -860 +430 -5200 +430 -20000", "D=15"},  // every run 8 % long
        {plan, "+800 -800 +400 -5300 +400 -20000", "none"},  // 12 units and 500 us: within 25 %
        {short_units, "+200 -200 +190 -1340 +100 -20000", "D=15"},  // 50 us and 90 more
        {short_units, "+200 -200 +100 -1390 +100 -20000", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.plan, runs_of(c.runs)), c.parameters) << c.runs;
    }
}

// Two marks make a frame only of a protocol whose frames are that short:
// Canon's two flashes, not iMON's all but all ones (a blip of two marks).
TEST(Decoder, TwoMarksAreAFrameOnlyOfAProtocolOfTwoMarks) {
    const irp::Plan canon = plan_of("{33k,1}<16p,-240p|16p,-175p>(F:1)2[F:0..1]");
    EXPECT_EQ(irp::most_first_marks(canon), 2);
    irp::Rendering r;
    std::string why;
    ASSERT_TRUE(irp::render(canon, {{"F", 1}}, r, why)) << why;
    EXPECT_EQ(read(canon, r.intro), "F=1");
    const irp::Plan imon = plan_of(
        "{38k,416,msb}<1|-1>(1,K:1:30,F:1:30,K:1:29,F:1:29,K:1:28,F:1:28,K:1:27,F:1:27,K:1:26,"
        "F:1:26,K:1:25,F:1:25,K:1:24,F:1:24,K:1:23,F:1:23,K:1:22,F:1:22,K:1:21,F:1:21,K:1:20,"
        "F:1:20,K:1:19,F:1:19,K:1:18,F:1:18,K:1:17,F:1:17,K:1:16,F:1:16,K:1:15,F:1:15,K:1:14,"
        "F:1:14,K:1:13,F:1:13,K:1:12,F:1:12,K:1:11,F:1:11,K:1:10,F:1:10,K:1:9,F:1:9,K:1:8,F:1:8,"
        "K:1:7,F:1:7,K:1:6,F:1:6,K:1:5,F:1:5,K:1:4,F:1:4,K:1:3,F:1:3,K:1:2,F:1:2,K:1:1,F:1:1,"
        "K:1:0,F:1:0,^60m)*{K=F|(F>>1)|0x3c8081ff}[F:0..0x7ffffffe]");
    EXPECT_EQ(irp::most_first_marks(imon), 3);
    // Cameras/Canon/Canon_RC-6_Trigger.ir, Trigger, of the Flipper-IRDB
    // corpus: no iMON frame.
    irp::Tolerance kernel;
    kernel.absolute_us = 208;  // the kernel's half unit
    EXPECT_EQ(read(imon, runs_of("+502 -7213 +290 -67972 +463"), kernel), "none");
    EXPECT_EQ(read(imon, runs_of("+415 -4426 +210"), kernel), "none");
    ASSERT_TRUE(irp::render(imon, {{"F", 0x12345678}}, r, why)) << why;
    EXPECT_EQ(read(imon, r.repeat), "F=305419896");
}

// A protocol whose frames follow a lead-in of their own: the lead-in alone
// gives no parameter, and is no reading.
TEST(Decoder, ALeadInAloneIsNoReading) {
    const irp::Plan plan = plan_of(
        "{38k,600,msb}<1,-1|1,-2|2,-1|2,-2>(10,-2,(D:4,F:8,C:4,1,-30m,5,-2)*)"
        "{C=7*(F:2:6)+5*(F:2:4)+3*(F:2:2)+(F:2)}[D:0..15,F:0..255]");
    EXPECT_EQ(read(plan, runs_of("+6000 -1200")), "none");
    EXPECT_EQ(read(plan, runs_of("+6100 -3000 +2000 -1500")), "none");
    irp::Rendering r;
    std::string why;
    ASSERT_TRUE(irp::render(plan, {{"D", 3}, {"F", 200}}, r, why)) << why;
    EXPECT_EQ(read(plan, held(r, 1)), "D=3,F=200");
}

// A field sent wider than its parameter's range reads only values within
// the range: the bits above it are sent, and must be 0 (XMP-2's F:16 of an
// F:0..255).
TEST(Decoder, RefusesSentBitsAboveAParametersRange) {
    const irp::Plan narrow = plan_of("{38k,500}<1,-1|1,-3>(4,-4,F:16,1,-20m)[F:0..255]");
    const irp::Plan wide = plan_of("{38k,500}<1,-1|1,-3>(4,-4,F:16,1,-20m)[F:0..65535]");
    for (const int64_t f : {0x98, 0xE298, 0x0100}) {
        irp::Rendering r;
        std::string why;
        ASSERT_TRUE(irp::render(wide, {{"F", f}}, r, why)) << why;
        EXPECT_EQ(read(narrow, r.intro), f <= 255 ? "F=" + std::to_string(f) : "none") << f;
    }
}

// Noise is no protocol's signal, and two marks are none of these.
TEST(Decoder, FindsNothingInNoise) {
    std::mt19937 random(7);
    std::vector<irp::Plan> plans;
    for (const char* text : ROUND_TRIP) plans.push_back(plan_of(text));
    for (int n = 0; n < 200; ++n) {
        std::vector<uint32_t> noise(2 + random() % 120);
        for (uint32_t& d : noise) d = 100 + random() % 3000;
        for (size_t p = 0; p < plans.size(); ++p) {
            for (size_t start = 0; start < noise.size(); start += 2) {
                EXPECT_EQ(read(plans[p], noise, irp::Tolerance{}, start), "none")
                    << ROUND_TRIP[p] << "\n  " << text_of(noise) << " from " << start;
            }
        }
    }
    for (const irp::Plan& plan : plans) {
        EXPECT_EQ(read(plan, runs_of("+415 -4426 +210")), "none");
    }
}

// Where the reading's parts lie: the intro, each repeat, the ending.
TEST(Decoder, SaysWhichRunsEachPartExplains) {
    const irp::Plan plan = plan_of(
        "{38.6k,480}<1,-1|-1,1>([P=0][P=1][P=2],4,-1,D:5,P:2,F:6,C:4,-48m)+"
        "{C=3+#D+#P+#F}[D:0..31,F:0..63]");
    irp::Rendering r;
    std::string why;
    ASSERT_TRUE(irp::render(plan, {{"D", 3}, {"F", 9}}, r, why)) << why;
    const std::vector<uint32_t> signal = held(r, 3);
    irp::Decodable d;
    d.plan = &plan;
    irp::Reading reading;
    ASSERT_TRUE(irp::decode_at(d, signal, 0, nullptr, reading)) << text_of(signal);
    EXPECT_EQ(reading.repeats, 3);
    ASSERT_EQ(reading.parts.size(), 5u);
    const irp::PartKind kinds[] = {irp::PartKind::intro, irp::PartKind::repeat,
                                   irp::PartKind::repeat, irp::PartKind::repeat,
                                   irp::PartKind::ending};
    const size_t sizes[] = {r.intro.size(), r.repeat.size(), r.repeat.size(), r.repeat.size(),
                            r.ending.size()};
    size_t first = 0;
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(reading.parts[k].kind, kinds[k]);
        EXPECT_EQ(reading.parts[k].first_run, first);
        EXPECT_EQ(reading.parts[k].last_run, first + sizes[k] - 2);
        first += sizes[k];
    }
    EXPECT_EQ(reading.first_run, 0u);
    EXPECT_EQ(reading.last_run, signal.size() - 2);
    // The last frame alone is no reading: the intro is P=0's.
    EXPECT_EQ(read(plan, std::vector<uint32_t>(signal.end() - long(r.ending.size()), signal.end())),
              "none");
}

// Where every program of a protocol's shortest reading has one shape, its
// runs are known: a signal too short for it, or with no lead-out after it,
// is passed over before anything is read, and that loses no reading.
TEST(Decoder, PassesOverSignalsTooShortForTheShortestReading) {
    const struct Case {
        const char* irp;
        bool reject_repeatless;
        size_t runs;  // of the shortest reading; 0: not known
    } cases[] = {
        // NEC1's frame; with its ditto where a reading needs one
        {NEC1, false, 67},
        {NEC1, true, 71},
        // a lead-in, then copies: the lead-in and one copy
        {"{37.9k,527}<1,-1|1,-3>(16,-8,(D:8,F:8,1,^46.42m)*)[D:0..255,F:0..255]", true, 35},
        // two frames in the intro
        {"{40k,564}<1,-1|1,-3>(16,-8,D:8,1,^108m,(16,-8,D:8,1,^108m)+)[D:0..255]", false, 39},
        // bi-phase: as many runs as its bits make
        {"{36k,msb,889}<1,-1|-1,1>((1,T:1,D:5,^114m)*)[D:0..31,T:0..1]", true, 0},
    };
    std::mt19937_64 random(29);
    for (const Case& c : cases) {
        const irp::Plan plan = plan_of(c.irp);
        irp::Decodable d;
        d.plan = &plan;
        d.reject_repeatless = c.reject_repeatless;
        d.lead_in_us = irp::lead_in_of(plan, d.tolerance);
        irp::Decodable passing = d;
        passing.least = irp::least_reading(plan, d.tolerance, c.reject_repeatless);
        EXPECT_EQ(passing.least.runs, c.runs) << c.irp;
        for (int n = 0; n < 30; ++n) {
            std::vector<NamedValue> given;
            for (const irp::Parameter& p : plan.irp.parameters) {
                given.push_back(
                    {plan.irp.pool.name(p.name), int64_t(p.min + random() % (p.max - p.min + 1))});
            }
            irp::Rendering r;
            std::string why;
            ASSERT_TRUE(irp::render(plan, given, r, why)) << why;
            std::vector<uint32_t> signal = held(r, n % 3);
            if (signal.empty()) continue;  // no intro, no repeat
            // cut short, and with a lead-out too short, now and then
            if (n % 5 == 1) signal.resize(1 + random() % signal.size());
            if (n % 5 == 2 && signal.size() > 4) signal[signal.size() - 3 - random() % 3] = 8000;
            irp::Reading a, b;
            const bool read_a = irp::decode_at(d, signal, 0, nullptr, a);
            const bool read_b = irp::decode_at(passing, signal, 0, nullptr, b);
            EXPECT_EQ(read_b, read_a) << c.irp << "\n  " << text_of(signal);
            EXPECT_EQ(parameters_text(b.parameters), parameters_text(a.parameters));
            EXPECT_EQ(b.last_run, a.last_run);
        }
    }
}

}  // namespace
