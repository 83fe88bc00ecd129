// The bits that keep docpack set's headings: rank, select and the next one, against a plain
// count over the bits, on runs of every density and on lengths either side of a word and of
// a block; and the same of Places, kept as bits or as a list.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "ranked_bits.h"

namespace {

using docpack::Places;
using docpack::RankedBits;

struct Case {
    const char* name;
    size_t bits;
    double density;  // the chance of each bit being a one
};

constexpr Case kCases[] = {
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
    // Some 1,200 ones a thousand bits apart: each sampled one's block is a thousand blocks
    // from the next one's.
    {"sparse", 1'200'000, 0.001},
};

std::vector<size_t> places_of(const Case& c, std::mt19937_64& random) {
    std::bernoulli_distribution one(c.density);
    std::vector<size_t> places;
    for (size_t i = 0; i < c.bits; ++i) {
        if (one(random)) places.push_back(i);
    }
    return places;
}

// Every place of a run of `bits`: whether it is one of `places`, the places before it and the
// next from it, counted along, against `Got`'s answers; then the place of each count. The first
// place where one differs, or nothing.
template <typename Got>
std::optional<size_t> first_wrong(const std::vector<size_t>& places, size_t bits, Got got) {
    for (size_t i = 0, k = 0; i <= bits + 1; ++i) {
        while (k < places.size() && places[k] < i) ++k;
        const bool in = k < places.size() && places[k] == i;
        const size_t next = k < places.size() ? places[k] : bits;
        if ((i < bits && got.contains(i) != in) || got.rank(i) != k || got.next(i) != next) {
            return i;
        }
    }
    for (size_t k = 0; k < places.size(); ++k) {
        if (got.select(k) != places[k]) return places[k];
    }
    return std::nullopt;
}

TEST(RankedBitsTest, RankSelectAndNextOneAgreeWithACount) {
    std::mt19937_64 random(19);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> places = places_of(c, random);
        RankedBits bits;
        for (size_t place : places) bits.set(place);
        bits.resize(c.bits);
        ASSERT_EQ(bits.size(), c.bits);
        ASSERT_EQ(bits.ones(), places.size());
        struct {
            const RankedBits& bits;
            bool contains(size_t i) const { return bits[i]; }
            size_t rank(size_t i) const { return bits.rank(i); }
            size_t next(size_t i) const { return bits.next_one(i); }
            size_t select(size_t k) const { return bits.select(k); }
        } got{bits};
        EXPECT_EQ(first_wrong(places, c.bits, got), std::nullopt);
    }
}

// Places answers the same whether it keeps its places as bits or, when few, as a list.
TEST(RankedBitsTest, PlacesAnswerAsTheirBitsDo) {
    std::mt19937_64 random(23);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> places = places_of(c, random);
        Places set;
        set.start(c.bits);
        for (size_t place : places) set.add(place);
        set.finish();
        ASSERT_EQ(set.count(), places.size());
        EXPECT_EQ(first_wrong(places, c.bits, set), std::nullopt);
    }
}

}  // namespace
