// The counts of days that runs of pieces make within a range of sizes, and the check of a chosen
// way, for the chooser of a set's days.
#include "set_days.h"

#include <bit>
#include <deque>

namespace docpack {

void PieceSums::start_block() {
    starts_.push_back(total_);
    wide_at_.push_back(kNarrow);
    narrow_.push_back(0);
}

void PieceSums::push(uint64_t bytes) {
    total_ += bytes;
    const size_t k = ++pieces_;
    if (k % kBlock == 0) {
        start_block();
        return;
    }
    const uint64_t within = total_ - starts_.back();
    uint32_t& wide = wide_at_.back();
    if (wide == kNarrow && within > std::numeric_limits<uint16_t>::max()) {
        wide = static_cast<uint32_t>(wide_.size());
        for (size_t i = k - k % kBlock; i < k; ++i) wide_.push_back(narrow_[i]);
    }
    narrow_.push_back(wide == kNarrow ? static_cast<uint16_t>(within) : 0);
    if (wide != kNarrow) wide_.push_back(within);
}

// Each of the two is one more than the fewest (most) of the starts that the last day of the
// first k pieces can have, a window of starts that only moves forward as k grows, its best kept
// in a queue. A day of n pieces takes at least the n - 1 blank lines between them, so the window
// spans at most hi / 2 + 2 places, and only those are kept, in a ring.
//
// Every count of days between the fewest and the most can be made too, which the chooser's
// halving rests on. A day's bytes never fall as its run of pieces grows (each piece adds its
// bytes and a blank line), so a run inside a day within the bounds is within `hi`, and a run
// that holds one is within `lo`. Take a way P of a days and a way Q of b > a days, their days
// ending after pieces p[1] < ... < p[a] = n and q[1] < ... < q[b] = n (p[0] = q[0] = 0), and for
// Q's days t = 1..b let D(t) = t - 1 - (how many of p[1..a] are below q[t]). Then D(1) <= 0,
// D(b) = b - a, and D(t+1) = D(t) + 1 - (how many of p[1..a] are in [q[t], q[t+1])): D rises
// by at most one a step, and by one only where Q's day t+1 lies inside one of P's days, say
// day j (p[j-1] <= q[t] < q[t+1] <= p[j]). For any v in 1..b-a, take the last t with D(t) < v:
// then D(t+1) = v, and that step is such a rise. Q's first t days, one day from q[t] to p[j]
// (inside P's day j, holding Q's day t+1), then P's days after j are a way within the bounds
// of t + 1 + a - j = a + D(t+1) = a + v days.
std::optional<DayCounts> day_counts_within(const PieceSums& prefix, uint64_t lo, uint64_t hi) {
    const size_t count = prefix.size() - 1;
    constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
    const size_t ring =
        std::bit_ceil(std::min<uint64_t>(count + 1, hi / kBetweenSectionsBytes + 2));
    std::vector<uint32_t> fewest(ring, kNever), most_days(ring, 0);
    auto at = [&](size_t k) { return k & (ring - 1); };
    fewest[0] = 0;
    std::deque<uint32_t> by_fewest, by_most;  // starts in the window, each queue's best first
    size_t first = 0;                         // the window's first start, its day within `hi`
    size_t next = 0;                          // the first start whose day is under `lo`
    for (size_t k = 1; k <= count; ++k) {
        while (first < k && day_bytes(prefix, first, k) > hi) ++first;
        for (; next < k && day_bytes(prefix, next, k) >= lo; ++next) {
            if (next < first || fewest[at(next)] == kNever) continue;
            while (!by_fewest.empty() && fewest[at(by_fewest.back())] >= fewest[at(next)]) {
                by_fewest.pop_back();
            }
            by_fewest.push_back(static_cast<uint32_t>(next));
            while (!by_most.empty() && most_days[at(by_most.back())] <= most_days[at(next)]) {
                by_most.pop_back();
            }
            by_most.push_back(static_cast<uint32_t>(next));
        }
        while (!by_fewest.empty() && by_fewest.front() < first) by_fewest.pop_front();
        while (!by_most.empty() && by_most.front() < first) by_most.pop_front();
        if (by_fewest.empty()) {
            fewest[at(k)] = kNever;
            most_days[at(k)] = 0;
            continue;
        }
        fewest[at(k)] = fewest[at(by_fewest.front())] + 1;
        most_days[at(k)] = most_days[at(by_most.front())] + 1;
    }
    if (fewest[at(count)] == kNever) return std::nullopt;
    return DayCounts{fewest[at(count)], most_days[at(count)]};
}

bool days_within(const PieceSums& prefix, std::span<const size_t> starts, size_t days, uint64_t lo,
                 uint64_t hi) {
    const size_t count = prefix.size() - 1;
    if (starts.size() != days + 1 || starts.front() != 0 || starts.back() != count) return false;
    for (size_t d = 0; d < days; ++d) {
        if (starts[d] >= starts[d + 1]) return false;
        const uint64_t bytes = day_bytes(prefix, starts[d], starts[d + 1]);
        if (bytes < lo || bytes > hi) return false;
    }
    return true;
}

}  // namespace docpack
