#include "irtool/irp/kernel_scancode.h"

#include <gtest/gtest.h>

#include "irp_signals.h"

namespace {

using irp::NamedValue;

irp::KernelLayout layout_of(const irp::Plan& plan, const std::string& value) {
    irp::KernelLine line;
    const size_t space = value.find(' ');
    line.protocol = value.substr(0, space);
    const std::string rest = value.substr(space + 1);
    const size_t at = rest.find(" if ");
    line.layout = rest.substr(0, at);
    if (at != std::string::npos) line.condition = rest.substr(at + 4);
    irp::KernelLayout k;
    std::string why;
    EXPECT_TRUE(irp::compile_kernel_line(line, plan, k, why)) << value << ": " << why;
    return k;
}

const char* const NEC1 =
    "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)"
    "[D:0..255,S:0..255=255-D,F:0..255]";

// The kernel's NEC scancodes: the address and command where the address's
// second byte is its complement, all three bytes otherwise.
TEST(KernelScancode, GivesTheKernelsScancodeAndBack) {
    const irp::Plan plan = plan_of(NEC1);
    const irp::KernelLayout nec = layout_of(plan, "nec D<<8|F if S==255-D");
    const irp::KernelLayout necx = layout_of(plan, "necx D<<16|S<<8|F");
    uint64_t scancode = 0;
    EXPECT_TRUE(irp::scancode_of(nec, {{"D", 4}, {"S", 251}, {"F", 8}}, scancode));
    EXPECT_EQ(scancode, 0x408u);
    EXPECT_FALSE(irp::scancode_of(nec, {{"D", 4}, {"S", 0x12}, {"F", 8}}, scancode));
    EXPECT_TRUE(irp::scancode_of(necx, {{"D", 0x34}, {"S", 0x12}, {"F", 0x56}}, scancode));
    EXPECT_EQ(scancode, 0x341256u);

    std::vector<NamedValue> parameters;
    ASSERT_TRUE(irp::parameters_of(nec, plan, 0x408, parameters));
    EXPECT_EQ(parameters, (std::vector<NamedValue>{{"D", 4}, {"S", 251}, {"F", 8}}));
    ASSERT_TRUE(irp::parameters_of(necx, plan, 0x341256, parameters));
    EXPECT_EQ(parameters, (std::vector<NamedValue>{{"D", 0x34}, {"S", 0x12}, {"F", 0x56}}));
    // Bits beyond the layout's fields: no such frame.
    EXPECT_FALSE(irp::parameters_of(nec, plan, 0x10408, parameters));
}

// Bitfields, complements and shifts in a layout read back too; a layout
// that is no sum of shifted fields only gives scancodes.
TEST(KernelScancode, ReadsBitfieldsOfALayoutBack) {
    const irp::Plan plan = plan_of(
        "{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)"
        "[D:0..31,F:0..127,T@:0..1=0]");
    const irp::KernelLayout sz = layout_of(plan, "rc5_sz (F:1:6)<<13|D<<6|F:6");
    std::vector<NamedValue> parameters;
    ASSERT_TRUE(irp::parameters_of(sz, plan, 1u << 13 | 5u << 6 | 9u, parameters));
    EXPECT_EQ(parameters, (std::vector<NamedValue>{{"D", 5}, {"F", 64 + 9}, {"T", 0}}));
    const irp::KernelLayout sum = layout_of(plan, "odd D*3+F");
    uint64_t scancode;
    EXPECT_TRUE(irp::scancode_of(sum, {{"D", 2}, {"F", 1}, {"T", 0}}, scancode));
    EXPECT_EQ(scancode, 7u);
    EXPECT_FALSE(irp::parameters_of(sum, plan, 7, parameters));

    // Fixed bits of a layout, and parameters that its condition fixes.
    const irp::Plan rc6 = plan_of(
        "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,M:3,<-2,2|2,-2>(T:1),D:8,S:8,F:8,^107m)*,T=1-T)"
        "[D:0..255,S:0..255,F:0..255,M:0..7,T@:0..1=0]");
    const irp::KernelLayout mode6 = layout_of(rc6, "rc6_6a_24 D<<16|S<<8|F if M==6");
    ASSERT_TRUE(irp::parameters_of(mode6, rc6, 0x123456, parameters));
    EXPECT_EQ(parameters, (std::vector<NamedValue>{
                              {"D", 0x12}, {"S", 0x34}, {"F", 0x56}, {"M", 6}, {"T", 0}}));
    const irp::KernelLayout vendor = layout_of(rc6, "vendor 0x800000|S<<8|F if M==6 && D==128");
    ASSERT_TRUE(irp::parameters_of(vendor, rc6, 0x801234, parameters));
    EXPECT_EQ(parameters, (std::vector<NamedValue>{
                              {"D", 128}, {"S", 0x12}, {"F", 0x34}, {"M", 6}, {"T", 0}}));
    EXPECT_FALSE(irp::parameters_of(vendor, rc6, 0x001234, parameters));

    irp::KernelLine line;
    line.protocol = "rc5";
    line.layout = "D<<8|X";
    irp::KernelLayout k;
    std::string why;
    EXPECT_FALSE(irp::compile_kernel_line(line, plan, k, why));
    EXPECT_EQ(why, "kernel line: 'X' is no parameter");
}

}  // namespace
