#include "robustness/random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A seed repeats a run exactly, on any platform: these are the generator's
// first values for seed 1 and the seed of one case.
TEST(Random, ASeedGivesTheSameSequenceEverywhere) {
    Random random(1);
    EXPECT_EQ(random.next(), 0x910A2DEC89025CC1ull);
    EXPECT_EQ(random.next(), 0xBEEB8DA1658EEC67ull);
    EXPECT_EQ(case_seed(1, "NEC", "clean", 0), case_seed(1, "NEC", "clean", 0));
    const std::set<uint64_t> seeds{case_seed(1, "NEC", "clean", 0), case_seed(2, "NEC", "clean", 0),
                                   case_seed(1, "RC5", "clean", 0), case_seed(1, "NEC", "clock", 0),
                                   case_seed(1, "NEC", "clean", 1)};
    EXPECT_EQ(seeds.size(), 5u);
}

TEST(Random, DrawsStayWithinTheirBoundsAndReachThem) {
    Random random(7);
    std::set<int64_t> seen;
    for (int n = 0; n < 2000; ++n) {
        const int64_t value = random.between(-3, 3);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 3);
        seen.insert(value);
        const double u = random.uniform(0.9, 1.1);
        ASSERT_GE(u, 0.9);
        ASSERT_LT(u, 1.1);
        ASSERT_LT(random.below(5), 5u);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(random.below(0), 0u);
    EXPECT_EQ(random.between(4, 4), 4);
}

}  // namespace
