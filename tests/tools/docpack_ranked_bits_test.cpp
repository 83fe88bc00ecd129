// The bits that keep docpack set's headings: rank, select and the next one, against a plain
// count over the bits, on runs of every density and on lengths either side of a word and of
// a block.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ranked_bits.h"

namespace {

using docpack::RankedBits;

struct Case {
    const char* name;
    size_t bits;
    double density;  // the chance of each bit being a one
};

TEST(RankedBitsTest, RankSelectAndNextOneAgreeWithACount) {
    const Case cases[] = {
        {"empty", 0, 0.5},
        {"one bit", 1, 1.0},
        {"a word less one", 63, 1.0},
        {"a word", 64, 1.0},
        {"a word and one", 65, 0.5},
        {"a block less one", 511, 1.0},
        {"a block", 512, 1.0},
        {"a block and one", 513, 1.0},
        {"all ones", 70'000, 1.0},
        {"half", 70'000, 0.5},
        {"none", 5'000, 0.0},
        {"nearly all", 70'000, 0.98},
        // Some 2,000 ones a thousand bits apart: each sampled one's block is a thousand blocks
        // from the next one's.
        {"sparse", 2'000'000, 0.001},
    };
    std::mt19937_64 random(19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::bernoulli_distribution one(c.density);
        RankedBits bits;
        std::vector<size_t> places;  // of the ones
        for (size_t i = 0; i < c.bits; ++i) {
            if (!one(random)) continue;
            bits.set(i);
            places.push_back(i);
        }
        bits.resize(c.bits);
        ASSERT_EQ(bits.size(), c.bits);
        ASSERT_EQ(bits.ones(), places.size());
        // Every place: its bit, the ones before it and the next one from it, counted along.
        size_t wrong = 0, first_wrong = 0;
        for (size_t i = 0, k = 0; i <= c.bits + 1; ++i) {
            while (k < places.size() && places[k] < i) ++k;
            const bool set = k < places.size() && places[k] == i;
            const size_t next = k < places.size() ? places[k] : c.bits;
            if ((i < c.bits && bits[i] != set) || bits.rank(i) != k || bits.next_one(i) != next) {
                if (wrong++ == 0) first_wrong = i;
            }
        }
        EXPECT_EQ(wrong, 0u) << "first at " << first_wrong;
        for (size_t k = 0; k < places.size(); ++k) {
            if (bits.select(k) != places[k] && wrong++ == 0) first_wrong = k;
        }
        EXPECT_EQ(wrong, 0u) << "select, first at " << first_wrong;
    }
}

}  // namespace
