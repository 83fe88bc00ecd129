// How runs of consecutive pieces make the days of a set: the bytes a day takes, how many days
// the pieces can make with every day within a range of sizes, and whether a chosen way is such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace docpack {

// The blank line between two sections of a day.
inline constexpr size_t kBetweenSectionsBytes = 2;

// The bytes of a day of pieces first..end-1, where prefix[k] sums the first k pieces' bytes.
inline uint64_t day_bytes(std::span<const uint64_t> prefix, size_t first, size_t end) {
    return prefix[end] - prefix[first] + (end - first - 1) * kBetweenSectionsBytes;
}

struct DayCounts {
    size_t fewest = 0;
    size_t most = 0;
};

// The fewest and the most days that all the pieces make with every day `lo` to `hi` bytes;
// nothing when they make none.
std::optional<DayCounts> day_counts_within(std::span<const uint64_t> prefix, uint64_t lo,
                                           uint64_t hi);

// Whether `starts` (the first piece of each day, then the count of pieces) is a way of exactly
// `days` days over all the pieces, each day `lo` to `hi` bytes.
bool days_within(std::span<const uint64_t> prefix, std::span<const size_t> starts, size_t days,
                 uint64_t lo, uint64_t hi);

}  // namespace docpack
