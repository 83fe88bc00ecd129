// How runs of consecutive pieces make the days of a set: the bytes a day takes, how many days
// the pieces can make with every day within a range of sizes, and whether a chosen way is such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace docpack {

// The blank line between two sections of a day.
inline constexpr size_t kBetweenSectionsBytes = 2;

// The bytes of the pieces before each place, for pieces of a few bytes by the million: a sum
// every kBlock places, and each place's sum from its block's start in 16 bits, or in 64 for a
// block whose pieces are too large for 16 (a few per build at most, so those are few). Some 2.2
// bytes a piece instead of 8, and still a few steps a place.
class PieceSums {
  public:
    PieceSums() { start_block(); }
    // The places, one more than the pieces.
    size_t size() const { return pieces_ + 1; }
    uint64_t total() const { return total_; }
    // Room for `pieces` pieces, so that a known count is held without the spare room (and the
    // copy) of growing to it.
    void reserve(size_t pieces) {
        narrow_.reserve(pieces + 1);
        starts_.reserve(pieces / kBlock + 1);
        wide_at_.reserve(pieces / kBlock + 1);
    }
    void push(uint64_t bytes);
    // The bytes of the first k pieces.
    uint64_t operator[](size_t k) const {
        const size_t block = k / kBlock;
        const uint32_t wide = wide_at_[block];
        return starts_[block] + (wide == kNarrow ? narrow_[k] : wide_[wide + k % kBlock]);
    }

  private:
    static constexpr size_t kBlock = 64;
    static constexpr uint32_t kNarrow = std::numeric_limits<uint32_t>::max();
    void start_block();

    std::vector<uint64_t> starts_;   // the sum at each block's first place
    std::vector<uint32_t> wide_at_;  // where a block's sums start in wide_, or kNarrow
    std::vector<uint16_t> narrow_;   // each place's sum from its block's start
    std::vector<uint64_t> wide_;
    size_t pieces_ = 0;
    uint64_t total_ = 0;
};

// The bytes of a day of pieces first..end-1, where prefix[k] sums the first k pieces' bytes.
inline uint64_t day_bytes(const PieceSums& prefix, size_t first, size_t end) {
    return prefix[end] - prefix[first] + (end - first - 1) * kBetweenSectionsBytes;
}

struct DayCounts {
    size_t fewest = 0;
    size_t most = 0;
};

// The fewest and the most days that all the pieces make with every day `lo` to `hi` bytes;
// nothing when they make none.
std::optional<DayCounts> day_counts_within(const PieceSums& prefix, uint64_t lo, uint64_t hi);

// Whether `starts` (the first piece of each day, then the count of pieces) is a way of exactly
// `days` days over all the pieces, each day `lo` to `hi` bytes.
bool days_within(const PieceSums& prefix, std::span<const size_t> starts, size_t days, uint64_t lo,
                 uint64_t hi);

}  // namespace docpack
