// What quivox-ir once claimed wrongly, and what the protocol file reads
// there now: a protocol that explains part of another's signal, or a few
// runs of anything, names no frame.
#include <gtest/gtest.h>

#include "irtool/protocols/protocol_database.h"
#include "signal_text.h"

namespace {

// The press of `protocol` with `parameters`, held for `repeats` repeats.
IrSignal press(const std::string& protocol, const std::vector<irp::NamedValue>& parameters,
               int repeats) {
    IrSignal signal;
    std::string why;
    const irp::Protocol* p = protocol_database().find(protocol);
    EXPECT_NE(p, nullptr) << protocol;
    if (p == nullptr || !render_press(FrameRequest{p, parameters}, repeats, signal, why)) {
        ADD_FAILURE() << protocol << ": " << why;
    }
    return signal;
}

TEST(Claims, ASignalIsReadAsItsOwnProtocolNotAsOneThatExplainsPartOfIt) {
    struct Case {
        const char* what;
        IrSignal signal;
        const char* found;
    } cases[] = {
        // RC5's bi-phase took OrtekMCE's frames.
        {"OrtekMCE", press("OrtekMCE", {{"D", 1}, {"F", 2}}, 1),
         "OrtekMCE D=1,F=2; OrtekMCE D=1,F=2; OrtekMCE D=1,F=2"},
        // RC-MM's 12 bits took Humax's four-phase symbols.
        {"Humax 4Phase", press("Humax 4Phase", {{"D", 1}, {"S", 2}, {"F", 3}}, 1),
         "Humax 4Phase D=1,S=2,F=3; Humax 4Phase D=1,S=2,F=3"},
        // NEC's repeat frame took the repeats of G.I.Cable and Dgtec.
        {"G.I.Cable", press("G.I.Cable", {{"D", 1}, {"F", 2}}, 2),
         "G.I.Cable D=1,F=2; G.I.Cable repeat; G.I.Cable repeat"},
        {"Dgtec", press("Dgtec", {{"D", 1}, {"F", 2}}, 2),
         "Dgtec D=1,F=2; Dgtec repeat; Dgtec repeat"},
        // iMON took blips of two marks for frames whose bits are all but
        // all ones: a capture of a camera's trigger (Cameras/Canon/
        // Canon_RC-6_Trigger.ir, Trigger, of the Flipper-IRDB corpus) and a
        // blip of 415 us.
        {"a trigger's two marks",
         [] {
             IrSignal s;
             s.carrier_hz = 38000;
             s.durations_us = runs_of("+502 -7213 +290 -67972 +463");
             return s;
         }(),
         "none"},
        {"a blip",
         [] {
             IrSignal s;
             s.durations_us = runs_of("+415 -4426 +210");
             return s;
         }(),
         "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(identified(c.signal), c.found) << c.what;
}

}  // namespace
