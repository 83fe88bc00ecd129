// SHA-256 (FIPS 180-4) over a whole text in memory, and the digest in base64 (RFC 4648).
#include "content_hash.h"

#include <array>
#include <cstdint>
#include <vector>

namespace docpack {
namespace {

// Hashes a text with SHA-256 and writes the digest as a quoted 'sha256-...' source, the form a
// Content-Security-Policy takes. The text is copied and padded to whole 64-byte blocks, each block
// is mixed into eight running words, and the resulting 32 bytes go through base64. Nothing is kept
// between calls, and a single changed byte of the text gives another hash.
constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
constexpr std::array<uint32_t, 8> kInitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr size_t kBlockBytes = 64;
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// n must be 1 to 31, since a shift by 32 is undefined; the callers pass constants from 2 to 25.
constexpr uint32_t rotate_right(uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

std::array<uint8_t, 32> sha256(std::string_view text) {
    // The message, a 1 bit, zeros up to 8 bytes short of a block, and its length in bits.
    std::vector<uint8_t> message(text.begin(), text.end());
    // Taken from the text, not from the message, whose size grows with the padding.
    const uint64_t bits = static_cast<uint64_t>(text.size()) * 8;
    // Added even when the text fills a block. 55 bytes still fit one block with the length; 56
    // need a second.
    message.push_back(0x80);
    while (message.size() % kBlockBytes != kBlockBytes - 8) message.push_back(0);
    // Highest byte first, as the words are read below. These 8 bytes complete the last block, so
    // the block loop never reads past the end.
    for (int shift = 56; shift >= 0; shift -= 8)
        message.push_back(static_cast<uint8_t>(bits >> shift));

    std::array<uint32_t, 8> hash = kInitialHash;
    for (size_t block = 0; block < message.size(); block += kBlockBytes) {
        std::array<uint32_t, 64> w{};
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t* p = &message[block + i * 4];
            w[i] = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                   static_cast<uint32_t>(p[2]) << 8 | p[3];
        }
        // Each word draws only on earlier ones, so they must be filled in rising order. Sums here
        // and in the rounds wrap modulo 2^32, as the algorithm requires.
        for (size_t i = 16; i < 64; ++i) {
            uint32_t s0 =
                rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 =
                rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The rounds work on a copy, because the hash from before the block is added back
        // afterwards.
        std::array<uint32_t, 8> v = hash;
        for (size_t i = 0; i < 64; ++i) {
            uint32_t s1 = rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
            uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
            uint32_t t1 = v[7] + s1 + choose + kRoundConstants[i] + w[i];
            uint32_t s0 = rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
            uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            // The list is built whole from the old v before it is assigned, so no word is
            // overwritten while still needed.
            v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        for (size_t i = 0; i < 8; ++i) hash[i] += v[i];
    }
    std::array<uint8_t, 32> digest{};
    // Highest byte of each word first: byte 5 is hash[1] >> 16.
    for (size_t i = 0; i < 32; ++i)
        digest[i] = static_cast<uint8_t>(hash[i / 4] >> (24 - i % 4 * 8));
    return digest;
}

// The 32 bytes make ten full groups and one of two bytes, so the result is 44 characters ending in
// one '='.
std::string base64(const std::array<uint8_t, 32>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        out += kBase64[group >> 18 & 63];
        out += kBase64[group >> 12 & 63];
        out += i + 1 < bytes.size() ? kBase64[group >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[group & 63] : '=';
    }
    return out;
}

}  // namespace

std::string policy_hash(std::string_view text) {
    // The single quotes belong to the value.
    return "'sha256-" + base64(sha256(text)) + "'";
}

}  // namespace docpack
