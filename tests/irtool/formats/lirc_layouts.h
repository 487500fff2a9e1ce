// lircd.conf layouts of protocols, as the tests of the decoded lircd.conf
// writer give them to it.
#pragma once

#include "irtool/formats/lircd_decoded.h"

// NEC1 ({38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*))
// in lircd.conf's terms.
inline LircLayout nec1_layout() {
    LircLayout l;
    l.protocol = "NEC1";
    l.coding = LircCoding::space_enc;
    l.carrier_hz = 38400;
    l.header = {9024, 4512};
    l.zero = {564, 564};
    l.one = {564, 1692};
    l.ptrail_us = 564;
    l.repeat = {9024, 2256};
    l.gap_us = 108000;
    l.const_length = true;
    l.bits = 32;
    l.device_bits = 16;
    return l;
}
