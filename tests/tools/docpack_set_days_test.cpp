// The count of days behind docpack set's chooser, against a search of every way on all small
// cases and against a table of every count each prefix can make on seeded random larger ones:
// the counts of days within a pair of bounds have no gaps, and the fewest and the most are those
// the chooser finds. Then the check of the way finally chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "set_days.h"

namespace {

// Every way is tried on all runs of pieces within each of these limits; the chooser's count is
// asked on a smaller range of them, as it takes far longer than the search in a sanitized build.
struct Exhaustive {
    size_t most_pieces;
    uint64_t largest_piece;
    size_t most_pieces_asked;
};
constexpr Exhaustive kExhaustive[] = {{8, 3, 5}, {5, 6, 4}};
constexpr size_t kMostPieces = 8;

docpack::PieceSums prefix_of(const std::vector<uint64_t>& pieces) {
    docpack::PieceSums prefix;
    for (uint64_t bytes : pieces) prefix.push(bytes);
    return prefix;
}

// For every pair of bounds among the sizes a day can take, the counts of days (as bits) of the
// ways whose every day is within them, found by trying every way; then the same pairs given to
// day_counts_within when `ask`. Counts the pairs whose counts have a gap or whose answer differs.
struct Faults {
    size_t gaps = 0;
    size_t wrong = 0;
};

void check_pieces(const std::vector<uint64_t>& pieces, bool ask, Faults& faults) {
    const docpack::PieceSums prefix = prefix_of(pieces);
    const size_t count = pieces.size();
    std::vector<uint64_t> sizes;
    for (size_t first = 0; first < count; ++first) {
        for (size_t end = first + 1; end <= count; ++end)
            sizes.push_back(docpack::day_bytes(prefix, first, end));
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    const size_t n = sizes.size();
    // The place among `sizes` of the day of pieces first..end-1, at [first][end].
    std::array<std::array<uint8_t, kMostPieces + 1>, kMostPieces> place{};
    for (size_t first = 0; first < count; ++first) {
        for (size_t end = first + 1; end <= count; ++end) {
            const uint64_t bytes = docpack::day_bytes(prefix, first, end);
            place[first][end] = static_cast<uint8_t>(
                std::lower_bound(sizes.begin(), sizes.end(), bytes) - sizes.begin());
        }
    }
    // counts[lo][hi]: first the ways whose smallest day is sizes[lo] and largest sizes[hi], then
    // those whose days are all within them.
    constexpr size_t kMostSizes = kMostPieces * (kMostPieces + 1) / 2;
    std::array<std::array<uint32_t, kMostSizes>, kMostSizes + 1> counts{};
    for (uint32_t cuts = 0; cuts < (1u << (count - 1)); ++cuts) {
        size_t least = kMostSizes, most = 0, days = 0;
        for (size_t first = 0, end = 1; end <= count; ++end) {
            if (end < count && !(cuts >> (end - 1) & 1)) continue;
            least = std::min<size_t>(least, place[first][end]);
            most = std::max<size_t>(most, place[first][end]);
            ++days;
            first = end;
        }
        counts[least][most] |= 1u << days;
    }
    for (size_t lo = n; lo-- > 0;) {
        for (size_t hi = 0; hi < n; ++hi) {
            counts[lo][hi] |= counts[lo + 1][hi] | (hi > 0 ? counts[lo][hi - 1] : 0);
        }
    }
    for (size_t lo = 0; lo < n; ++lo) {
        for (size_t hi = lo; hi < n; ++hi) {
            const uint32_t days = counts[lo][hi];
            std::optional<docpack::DayCounts> within;
            if (days != 0) {
                within = docpack::DayCounts{static_cast<size_t>(std::countr_zero(days)),
                                            31 - static_cast<size_t>(std::countl_zero(days))};
                const size_t span = within->most - within->fewest + 1;
                if (static_cast<size_t>(std::popcount(days)) != span) ++faults.gaps;
            }
            if (!ask) continue;
            const std::optional<docpack::DayCounts> found =
                docpack::day_counts_within(prefix, sizes[lo], sizes[hi]);
            if (found.has_value() != within.has_value() ||
                (found && (found->fewest != within->fewest || found->most != within->most))) {
                ++faults.wrong;
            }
        }
    }
}

TEST(SetDays, CountsWithinBoundsHaveNoGapsAndMatchEveryWayTried) {
    for (const Exhaustive& limits : kExhaustive) {
        Faults faults;
        size_t cases = 0, asked = 0;
        for (size_t count = 1; count <= limits.most_pieces; ++count) {
            std::vector<uint64_t> pieces(count, 1);
            for (;;) {
                const bool ask = count <= limits.most_pieces_asked;
                check_pieces(pieces, ask, faults);
                ++cases;
                asked += ask;
                size_t i = 0;
                while (i < count && pieces[i] == limits.largest_piece) pieces[i++] = 1;
                if (i == count) break;
                ++pieces[i];
            }
        }
        // Every run of the pieces was tried: n + n^2 + ... for pieces of 1 to n bytes.
        auto runs = [&](size_t most) {
            size_t total = 0, power = 1;
            for (size_t k = 1; k <= most; ++k) total += power *= limits.largest_piece;
            return total;
        };
        EXPECT_EQ(cases, runs(limits.most_pieces));
        EXPECT_EQ(asked, runs(limits.most_pieces_asked));
        EXPECT_EQ(faults.gaps, 0u)
            << limits.most_pieces << " pieces of 1 to " << limits.largest_piece;
        EXPECT_EQ(faults.wrong, 0u)
            << limits.most_pieces << " pieces of 1 to " << limits.largest_piece;
    }
}

// The counts of days (as bits) that all the pieces make with every day lo to hi bytes, from the
// counts each prefix can make: those of the prefixes a last day within the bounds can follow.
uint64_t counts_by_prefix(const docpack::PieceSums& prefix, uint64_t lo, uint64_t hi) {
    const size_t count = prefix.size() - 1;
    std::vector<uint64_t> made(count + 1, 0);
    made[0] = 1;
    for (size_t end = 1; end <= count; ++end) {
        for (size_t first = end; first-- > 0;) {
            const uint64_t bytes = docpack::day_bytes(prefix, first, end);
            if (bytes > hi) break;  // an earlier start only makes the day larger
            if (bytes >= lo) made[end] |= made[first] << 1;
        }
    }
    return made[count];
}

TEST(SetDays, CountsWithinBoundsMatchEveryCountEachPrefixMakesOnRandomPieces) {
    std::mt19937_64 random(20261225);
    auto below = [&](uint64_t n) {
        return std::uniform_int_distribution<uint64_t>(0, n - 1)(random);
    };
    constexpr size_t kCases = 3000;
    constexpr size_t kBoundsPerCase = 12;
    constexpr size_t kMostRandomPieces = 60;  // the counts fit in the 64 bits of a table entry
    size_t gaps = 0, wrong = 0, made = 0, spans = 0;
    for (size_t c = 0; c < kCases; ++c) {
        const size_t count = 1 + below(kMostRandomPieces);
        // Pieces near one size, of any size, or small ones with a few far larger among them.
        const uint64_t kind = below(3);
        std::vector<uint64_t> pieces;
        for (size_t i = 0; i < count; ++i) {
            uint64_t bytes = kind == 0   ? 40 + below(8)
                             : kind == 1 ? 1 + below(200)
                                         : (below(10) == 0 ? 100 + below(400) : 1 + below(6));
            pieces.push_back(bytes);
        }
        const docpack::PieceSums prefix = prefix_of(pieces);
        const uint64_t total = docpack::day_bytes(prefix, 0, count);
        for (size_t b = 0; b < kBoundsPerCase; ++b) {
            // Bounds around the size of an even day for some count of days, or anywhere.
            uint64_t lo, hi;
            if (b % 2 == 0) {
                const uint64_t even = total / (1 + below(count));
                lo = even - std::min(even, below(even + 1));
                hi = even + below(even + 1);
            } else {
                lo = below(total + 1);
                hi = lo + below(total + 1);
            }
            const uint64_t days = counts_by_prefix(prefix, lo, hi);
            const std::optional<docpack::DayCounts> found =
                docpack::day_counts_within(prefix, lo, hi);
            if (days == 0) {
                wrong += found.has_value();
                continue;
            }
            ++made;
            const size_t fewest = static_cast<size_t>(std::countr_zero(days));
            const size_t most = 63 - static_cast<size_t>(std::countl_zero(days));
            spans += most > fewest + 1;
            if (static_cast<size_t>(std::popcount(days)) != most - fewest + 1) ++gaps;
            if (!found || found->fewest != fewest || found->most != most) ++wrong;
        }
    }
    EXPECT_EQ(gaps, 0u);
    EXPECT_EQ(wrong, 0u);
    // Enough of the bounds tried make some days, and of those enough have counts between the
    // fewest and the most, for the lack of gaps to say something.
    EXPECT_GT(made, kCases * kBoundsPerCase / 4);
    EXPECT_GT(spans, made / 4);
}

TEST(SetDays, SumsOfPiecesMatchAPlainSumAcrossBlocksNarrowAndWide) {
    // Runs of tiny pieces keep 16-bit sums within a block; a large piece, or many middling
    // ones, make the block's sums wide from that place on, and the next block narrow again.
    struct Case {
        const char* what;
        std::vector<uint64_t> pieces;
    };
    std::vector<Case> cases = {
        {"none", {}},
        {"tiny ones over several blocks", std::vector<uint64_t>(300, 3)},
        {"one large piece mid-block", {}},
        {"sums passing 16 bits slowly", std::vector<uint64_t>(500, 1500)},
        {"larger than 32 bits", {uint64_t{1} << 33, 7, uint64_t{1} << 40, 1}},
    };
    for (size_t i = 0; i < 200; ++i) cases[2].pieces.push_back(i == 70 ? 60000 : i % 5);
    for (const Case& c : cases) {
        const docpack::PieceSums sums = prefix_of(c.pieces);
        ASSERT_EQ(sums.size(), c.pieces.size() + 1) << c.what;
        uint64_t sum = 0;
        for (size_t k = 0; k <= c.pieces.size(); ++k) {
            ASSERT_EQ(sums[k], sum) << c.what << " at " << k;
            if (k < c.pieces.size()) sum += c.pieces[k];
        }
        EXPECT_EQ(sums.total(), sum) << c.what;
    }
}

TEST(SetDays, AChosenWayIsCheckedAgainstItsBounds) {
    // Pieces of 3, 4 and 5 bytes: days of one piece each, or 3 + 2 + 4 = 9 and 5.
    const docpack::PieceSums prefix = prefix_of({3, 4, 5});
    struct Case {
        std::vector<size_t> starts;
        size_t days;
        uint64_t lo, hi;
        bool within;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 3, 3, 5, true},  {{0, 2, 3}, 2, 5, 9, true},
        {{0, 1, 2, 3}, 3, 4, 5, false},  // the first day is under the least size
        {{0, 2, 3}, 2, 5, 8, false},     // the first day is over the largest
        {{0, 2, 3}, 3, 3, 9, false},     // a day short
        {{0, 2, 2, 3}, 3, 0, 9, false},  // an empty day
        {{1, 2, 3}, 2, 0, 9, false},     // the first piece left out
        {{0, 1, 2}, 2, 0, 9, false},     // the last piece left out
    };
    for (const Case& c : cases) {
        EXPECT_EQ(docpack::days_within(prefix, c.starts, c.days, c.lo, c.hi), c.within)
            << "starts " << c.starts[0] << ".. days " << c.days << " bounds " << c.lo << "-"
            << c.hi;
    }
}

}  // namespace
