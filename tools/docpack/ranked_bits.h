// A run of bits, set in order, that tells in a few steps how many ones lie before a place (its
// rank) and where the one of a given count is (select): a set of places kept as a bit each, for
// texts where nearly every line is in the set, with no number kept for each of its members; and
// Places, which keeps a set that is sparse as a list instead.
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
    // Makes room for a run of `bits`, so that it is not copied as it grows.
    void reserve(size_t bits);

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
    // kSampledOnes-th one noted: a rank or select then reads a few words, for 32 bits more a
    // block (6.25%) and, where nearly every bit is a one, as much again for the samples.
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

// A set of places below a bound, added in order: kept as a list of the places while they are
// few (fewer than one place in 32, as in a text of a few headings among millions of lines or
// bytes), and as RankedBits once they are more, whichever is smaller.
class Places {
  public:
    // Starts the set, empty, of places below `bound`.
    void start(size_t bound);
    // Adds `place`, past every place added before.
    void add(size_t place);
    // Ends the adding.
    void finish();

    size_t count() const { return listed_ ? list_.size() : bits_.ones(); }
    bool contains(size_t place) const;
    // The places before `place`.
    size_t rank(size_t place) const;
    // The place with `count` places before it; count < count().
    size_t select(size_t count) const;
    // The first place at or after `place`, or the bound when there is none.
    size_t next(size_t place) const;

  private:
    static constexpr size_t kBitsPerListed = 32;

    RankedBits bits_;
    std::vector<uint32_t> list_;
    bool listed_ = true;
    size_t bound_ = 0;
};

}  // namespace docpack
