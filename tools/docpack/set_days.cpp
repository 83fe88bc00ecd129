// The counts of days that runs of pieces make within a range of sizes, and the check of a chosen
// way, for the chooser of a set's days.
#include "set_days.h"

#include <deque>
#include <limits>
#include <vector>

namespace docpack {

// Each of the two is one more than the fewest (most) of the starts that the last day of the
// first k pieces can have, a window of starts that only moves forward as k grows, its best kept
// in a queue.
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
std::optional<DayCounts> day_counts_within(std::span<const uint64_t> prefix, uint64_t lo,
                                           uint64_t hi) {
    const size_t count = prefix.size() - 1;
    constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> fewest(count + 1, kNever), most_days(count + 1, 0);
    fewest[0] = 0;
    std::deque<uint32_t> by_fewest, by_most;  // starts in the window, each queue's best first
    size_t first = 0;                         // the window's first start, its day within `hi`
    size_t next = 0;                          // the first start whose day is under `lo`
    for (size_t k = 1; k <= count; ++k) {
        for (; next < k && day_bytes(prefix, next, k) >= lo; ++next) {
            if (fewest[next] == kNever) continue;
            while (!by_fewest.empty() && fewest[by_fewest.back()] >= fewest[next]) {
                by_fewest.pop_back();
            }
            by_fewest.push_back(static_cast<uint32_t>(next));
            while (!by_most.empty() && most_days[by_most.back()] <= most_days[next]) {
                by_most.pop_back();
            }
            by_most.push_back(static_cast<uint32_t>(next));
        }
        while (first < k && day_bytes(prefix, first, k) > hi) ++first;
        while (!by_fewest.empty() && by_fewest.front() < first) by_fewest.pop_front();
        while (!by_most.empty() && by_most.front() < first) by_most.pop_front();
        if (by_fewest.empty()) continue;
        fewest[k] = fewest[by_fewest.front()] + 1;
        most_days[k] = most_days[by_most.front()] + 1;
    }
    if (fewest[count] == kNever) return std::nullopt;
    return DayCounts{fewest[count], most_days[count]};
}

bool days_within(std::span<const uint64_t> prefix, std::span<const size_t> starts, size_t days,
                 uint64_t lo, uint64_t hi) {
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
