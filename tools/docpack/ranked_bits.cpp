// The bits with their counts per block, and rank and select over them.
#include "ranked_bits.h"

#include <algorithm>
#include <bit>

namespace docpack {

// Adds zero words and never shrinks. A block's rank is pushed before its first word, while
// words_.size() still marks the block's start.
void RankedBits::grow_to(size_t bits) {
    const size_t words = (bits + kWordBits - 1) / kWordBits;
    while (words_.size() < words) {
        // Every one set so far lies before the block begun here.
        if (words_.size() % kBlockWords == 0) block_ranks_.push_back(static_cast<uint32_t>(ones_));
        words_.push_back(0);
    }
}

// Places must come in ascending order, each once: the ranks of blocks already begun are not
// corrected, and ones_ grows without a look at the bit. grow_to() comes first, so that new blocks
// record the count without this one.
void RankedBits::set(size_t place) {
    grow_to(place + 1);
    // Notes the block of every kSampledOnes-th one, starting with the first, to narrow the search
    // in select().
    if (ones_ % kSampledOnes == 0)
        sample_blocks_.push_back(static_cast<uint32_t>(place / kBlockBits));
    words_[place / kWordBits] |= uint64_t{1} << (place % kWordBits);
    ++ones_;
    size_ = place + 1;
}

// Only adds zeros at the end; a smaller `bits` changes nothing.
void RankedBits::resize(size_t bits) {
    grow_to(bits);
    size_ = std::max(size_, bits);
}

void RankedBits::reserve(size_t bits) {
    const size_t words = (bits + kWordBits - 1) / kWordBits;
    words_.reserve(words);
    block_ranks_.reserve((words + kBlockWords - 1) / kBlockWords);
}

// Counts the ones before `place`, not the one at it: the block's stored count, then whole words,
// then part of a word.
size_t RankedBits::rank(size_t place) const {
    if (place >= size_) return ones_;
    const size_t word = place / kWordBits;
    size_t count = block_ranks_[place / kBlockBits];
    for (size_t w = place / kBlockBits * kBlockWords; w < word; ++w)
        count += std::popcount(words_[w]);
    // Bits below the place: offset 3 gives binary 111, offset 0 gives no bits.
    const uint64_t below = (uint64_t{1} << (place % kWordBits)) - 1;
    return count + static_cast<size_t>(std::popcount(words_[word] & below));
}

// `count` is zero-based and must be below the number of ones; the word loop has no other end.
size_t RankedBits::select(size_t count) const {
    // The block is the last one that starts with no more than `count` ones before it, between
    // those of the samples either side.
    const size_t sample = count / kSampledOnes;
    const auto from = block_ranks_.begin() + sample_blocks_[sample];
    // The + 1 keeps the next sample's block in the range, since the one sought may lie in it.
    const auto to = sample + 1 < sample_blocks_.size()
                        ? block_ranks_.begin() + sample_blocks_[sample + 1] + 1
                        : block_ranks_.end();
    // Passes over blocks without ones: with ranks 0, 5, 5, 9 and count 5 it picks the second 5.
    const auto block = std::upper_bound(from, to, count) - 1;
    size_t left = count - *block;
    size_t word = static_cast<size_t>(block - block_ranks_.begin()) * kBlockWords;
    for (;; ++word) {
        const auto here = static_cast<size_t>(std::popcount(words_[word]));
        if (left < here) break;
        left -= here;
    }
    // Within the word: halves of 32, 16 and 8 bits, then a bit at a time.
    uint64_t bits = words_[word];
    size_t place = word * kWordBits;
    for (size_t half = kWordBits / 2; half >= 8; half /= 2) {
        const auto here = static_cast<size_t>(std::popcount(bits & ((uint64_t{1} << half) - 1)));
        if (left >= here) {
            left -= here;
            bits >>= half;
            place += half;
        }
    }
    // Each step clears the lowest one, leaving the one sought as the lowest.
    for (; left > 0; --left) bits &= bits - 1;
    return place + static_cast<size_t>(std::countr_zero(bits));
}

size_t RankedBits::next_one(size_t place) const {
    if (place >= size_) return size_;
    size_t word = place / kWordBits;
    uint64_t bits = words_[word] & (~uint64_t{0} << (place % kWordBits));
    while (bits == 0) {
        if (++word == words_.size()) return size_;
        bits = words_[word];
    }
    return word * kWordBits + static_cast<size_t>(std::countr_zero(bits));
}

// Forgets earlier places; call it before add(), and finish() after the last.
void Places::start(size_t bound) {
    *this = Places();
    bound_ = bound;
}

// Places must ascend here too, as the list is searched by halving.
void Places::add(size_t place) {
    if (!listed_) {
        bits_.set(place);
        return;
    }
    list_.push_back(static_cast<uint32_t>(place));
    if (list_.size() * kBitsPerListed < bound_) return;
    bits_.reserve(bound_);
    for (uint32_t listed : list_) bits_.set(listed);
    // Assigning a new vector lets go of the memory, which clear() would keep.
    list_ = std::vector<uint32_t>();
    listed_ = false;
}

void Places::finish() {
    // Pads to the bound, so that next() gives bound_ in either form when no place follows.
    if (!listed_) bits_.resize(bound_);
}

bool Places::contains(size_t place) const {
    if (!listed_) return place < bits_.size() && bits_[place];
    return std::binary_search(list_.begin(), list_.end(), place);
}

size_t Places::rank(size_t place) const {
    if (!listed_) return bits_.rank(place);
    // The index of the first listed place not below `place` is the number of those below it.
    return static_cast<size_t>(std::lower_bound(list_.begin(), list_.end(), place) - list_.begin());
}

size_t Places::select(size_t count) const {
    return listed_ ? list_[count] : bits_.select(count);
}

size_t Places::next(size_t place) const {
    if (!listed_) return bits_.next_one(place);
    const auto found = std::lower_bound(list_.begin(), list_.end(), place);
    return found == list_.end() ? bound_ : *found;
}

}  // namespace docpack
