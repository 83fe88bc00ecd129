// A run of bits, set in order, that tells in a few steps how many ones lie before a place (its
// rank) and where the one of a given count is (select): a set of places kept as a bit each, for
// texts where nearly every line is in the set, with no number kept for each of its members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace docpack {

class RankedBits {
  public:
    // Sets the bit at `place`, past every bit set before; the bits between stay clear.
    void set(size_t place);
    // Makes the run `bits` long, clear past the last one set; no shorter than it is.
    void resize(size_t bits);

    size_t size() const { return size_; }
    size_t ones() const { return ones_; }
    bool operator[](size_t place) const {
        return (words_[place / kWordBits] >> (place % kWordBits) & 1) != 0;
    }
    // The ones before `place`; all of them for a place at or past the end.
    size_t rank(size_t place) const;
    // The place of the one with `count` ones before it; count < ones().
    size_t select(size_t count) const;
    // The first one at or after `place`, or size() when there is none.
    size_t next_one(size_t place) const;

  private:
    static constexpr size_t kWordBits = 64;
    // The ones before every block of kBlockBits bits are counted, and the block of every
    // kSampledOnes-th one noted: a rank or select then reads a few words, for some 1.6% more.
    static constexpr size_t kBlockWords = 8;
    static constexpr size_t kBlockBits = kBlockWords * kWordBits;
    static constexpr size_t kSampledOnes = 512;

    // Adds the words and block counts that `bits` bits need.
    void grow_to(size_t bits);

    std::vector<uint64_t> words_;
    std::vector<uint32_t> block_ranks_;    // the ones before each block
    std::vector<uint32_t> sample_blocks_;  // the block of one 0, kSampledOnes, 2 kSampledOnes...
    size_t size_ = 0;
    size_t ones_ = 0;
};

}  // namespace docpack
