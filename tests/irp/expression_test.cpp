#include "irtool/irp/expression.h"

#include <gtest/gtest.h>

#include <map>

#include "irtool/irp/notation.h"

namespace {

class Named : public irp::Values {
public:
    Named(const irp::Pool& pool, std::map<std::string, int64_t> values)
        : pool_(pool), values_(std::move(values)) {}
    bool value_of(int name, int64_t& value) override {
        const auto it = values_.find(pool_.name(name));
        if (it == values_.end()) return false;
        value = it->second;
        return true;
    }

private:
    const irp::Pool& pool_;
    std::map<std::string, int64_t> values_;
};

TEST(Expression, EvaluatesAsTheNotationDefinesIt) {
    const struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        // C's precedence and associativity, `**` binding tightest
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"10-4-3", 3},
        {"2**10", 1024},
        {"2**3**2", 512},
        {"1+2<<1", 6},
        {"1|2^3&4", 3},
        {"2<3==1", 1},
        {"3>2&&2>3", 0},
        {"0||7", 1},
        {"1?5:6", 5},
        {"0?5:6", 6},
        // integer division truncates toward zero
        {"7/2", 3},
        {"-7/2", -3},
        {"-7%3", -1},
        {"0x10+0b101", 21},
        {"#0xFF", 8},
        {"!0", 1},
        {"~0&255", 255},
        {"-F", -56},
        // bitfields: width, shift, complement, reversal, everything above a bit
        {"F:4:4", 3},
        {"~F:8", 199},
        {"~F:1:6", 1},
        {"F:-6", 7},
        {"F::3", 7},
        {"~(D+S+F):8", 153},
        {"(D-1):4", 11},
        {"(-(D+F:4+F:4:4)):4", 9},
        // a bitfield binds tighter than a sign
        {"-(D+F:4+F:4:4):4", -7},
        {"-S:4:0-S:4:4", -4},
        {"D:4+4*T+9+F:4+F:4:4+15", 51},
        {"#(F&25)+#(D&5)", 3},
        {"2**(4-T)", 8},
        // 64 bits wrap around
        {"0x7FFFFFFFFFFFFFFF+1", INT64_MIN},
        {"1<<63>>63", -1},
        {"C:56", 806354200},
    };
    for (const Case& c : cases) {
        irp::Pool pool;
        int root;
        std::string why;
        ASSERT_TRUE(irp::parse_expression(c.text, pool, root, why)) << c.text << ": " << why;
        Named values(pool, {{"D", 12}, {"S", 34}, {"F", 56}, {"T", 1}, {"C", 806354200}});
        int64_t result;
        ASSERT_TRUE(pool.evaluate(root, values, result)) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST(Expression, HasNoValueWithoutItsNamesOrOnADivisionByZero) {
    for (const char* text : {"X+1", "1/0", "5%0", "2**-1", "1<<-1", "F:-X"}) {
        irp::Pool pool;
        int root;
        std::string why;
        ASSERT_TRUE(irp::parse_expression(text, pool, root, why)) << text << ": " << why;
        Named values(pool, {{"F", 3}});
        int64_t result;
        EXPECT_FALSE(pool.evaluate(root, values, result)) << text;
    }
}

TEST(Expression, ReportsWhereTheTextStopsBeingOne) {
    const struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"1+", "at 3: expected a number"},
        {"(1+2", "at 5: expected ')'"},
        {"F:", "at 3: expected a number"},
        {"2.5", "at 2: expected an integer"},
        {"1 2", "at 3: unexpected text after the expression"},
        {"99999999999999999999", "at 1: number too large"},
    };
    for (const Case& c : cases) {
        irp::Pool pool;
        int root;
        std::string why;
        EXPECT_FALSE(irp::parse_expression(c.text, pool, root, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

TEST(Expression, WritesItselfBackInTheNotation) {
    for (const char* text :
         {"~(D+S+F):8", "D:4:4", "F::4", "-(D+1)*2", "A?B:C", "#(F&25)", "F:-6"}) {
        irp::Pool pool;
        int root;
        std::string why;
        ASSERT_TRUE(irp::parse_expression(text, pool, root, why)) << text;
        EXPECT_EQ(pool.text(root), text);
    }
}

}  // namespace
