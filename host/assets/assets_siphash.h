// The keyed hash of the packaged asset tables, and the slot arithmetic built on it. The packer
// (tools/asset_packer/asset_packer.cpp) and the runtime lookup (host/assets/assets_table.cpp) both
// include this header, so a table is always read back with exactly the hash it was built with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vostral::assets {

// The key the packer tries first. It only has to be fixed (builds are reproducible); a table
// records the key it was built with, as the packer moves on to another one in the rare case
// that no displacement fits.
inline constexpr std::uint64_t kDefaultHashKey = 0x766f'7374'7261'6c31ULL;

namespace detail {

constexpr std::uint64_t rotl(std::uint64_t x, int bits)
{
    return (x << bits) | (x >> (64 - bits));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    constexpr void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

} // namespace detail

// SipHash-c-d with the 128-bit key (k0, k1), k0 holding key bytes 0-7 little-endian.
template <int CompressionRounds, int FinalizationRounds>
constexpr std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view data)
{
    detail::SipState s{
        k0 ^ 0x736f6d6570736575ULL,
        k1 ^ 0x646f72616e646f6dULL,
        k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL,
    };
    const std::size_t length = data.size();
    const std::size_t whole = length - length % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        for (int b = 0; b < 8; ++b)
            m |= std::uint64_t{static_cast<unsigned char>(data[i + b])} << (8 * b);
        s.v3 ^= m;
        for (int r = 0; r < CompressionRounds; ++r)
            s.round();
        s.v0 ^= m;
    }
    std::uint64_t last = std::uint64_t{length & 0xff} << 56;
    for (std::size_t b = 0; whole + b < length; ++b)
        last |= std::uint64_t{static_cast<unsigned char>(data[whole + b])} << (8 * b);
    s.v3 ^= last;
    for (int r = 0; r < CompressionRounds; ++r)
        s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int r = 0; r < FinalizationRounds; ++r)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The hash of a table key: SipHash-1-3 under the table's 64-bit key, widened to the 128-bit
// SipHash key as (key, 0).
constexpr std::uint64_t key_hash(std::uint64_t hash_key, std::string_view key)
{
    return siphash<1, 3>(hash_key, 0, key);
}

// Hash-and-displace: the hash picks a bucket and two 32-bit values f1 and f2; the bucket's
// displacement pair (d0, d1) then places the key at (f1 + d0 * f2 + d1) mod n. The three parts
// come from one SipHash result: the bucket from the high half, f1 from the low half and f2 from
// a multiplicative mix of the whole word, so keys sharing a bucket still spread differently.
struct HashParts {
    std::uint32_t bucket_part;
    std::uint32_t f1;
    std::uint32_t f2;
};

constexpr HashParts split_hash(std::uint64_t hash)
{
    std::uint64_t mixed = hash;
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdULL;
    mixed ^= mixed >> 33;
    mixed *= 0xc4ceb9fe1a85ec53ULL;
    mixed ^= mixed >> 33;
    return HashParts{
        static_cast<std::uint32_t>(hash >> 32),
        static_cast<std::uint32_t>(hash),
        static_cast<std::uint32_t>(mixed >> 32),
    };
}

constexpr std::size_t bucket_of(const HashParts& parts, std::size_t bucket_count)
{
    return parts.bucket_part % bucket_count;
}

// Computed in 64 bits: f2 * d0 + f1 + d1 stays below 2^64 for 32-bit operands, so the packer
// and the runtime agree without relying on wrap-around.
constexpr std::size_t slot_of(const HashParts& parts, std::uint32_t d0, std::uint32_t d1, std::size_t entry_count)
{
    const std::uint64_t value = std::uint64_t{parts.f2} * d0 + parts.f1 + d1;
    return static_cast<std::size_t>(value % entry_count);
}

// About five keys per bucket keeps the tables small while the displacement search stays quick.
constexpr std::size_t bucket_count_for(std::size_t entry_count)
{
    return entry_count == 0 ? 1 : (entry_count + 4) / 5;
}

} // namespace vostral::assets
