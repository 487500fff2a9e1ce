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
                 const irp::Tolerance& tolerance = irp::Tolerance{}, size_t start = 0) {
    irp::Decodable d;
    d.plan = &plan;
    d.tolerance = tolerance;
    d.lead_in_us = irp::lead_in_of(plan, tolerance);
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
            for (const irp::ParameterSpec& p : plan.irp.parameters) {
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
            for (const irp::ParameterSpec& p : plan.irp.parameters) {
                all.push_back({plan.irp.pool.name(p.name), env.raw(p.name)});
            }
            const std::vector<uint32_t> signal = held(r, 2);
            EXPECT_EQ(read(plan, signal), parameters_text(all))
                << text << "\n  " << text_of(signal);
        }
    }
}

}  // namespace
