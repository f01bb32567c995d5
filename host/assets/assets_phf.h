// Construction of the hash-and-displace table for a set of keys. Only the packer builds tables;
// the header is separate from the packer so the tests can build tables of their own and check
// them against the runtime lookup.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets_siphash.h"

namespace vostral::assets {

struct PerfectHash {
    std::uint64_t hash_key = 0;
    std::vector<std::uint32_t> displacements;  // (d0, d1) for each bucket
    std::vector<std::size_t> slots;             // slots[i]: where keys[i] lives
};

namespace detail {

inline std::optional<PerfectHash> try_hash_key(const std::vector<std::string>& keys, std::uint64_t hash_key)
{
    const std::size_t n = keys.size();
    const std::size_t bucket_count = bucket_count_for(n);

    std::vector<HashParts> parts;
    parts.reserve(n);
    for (const auto& key : keys)
        parts.push_back(split_hash(key_hash(hash_key, key)));

    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i)
        buckets[bucket_of(parts[i], bucket_count)].push_back(i);

    // Largest buckets first, while most slots are still free. Ties keep bucket order so the
    // result only depends on the keys.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a].size() > buckets[b].size();
    });

    PerfectHash result;
    result.hash_key = hash_key;
    result.displacements.assign(bucket_count * 2, 0);
    result.slots.assign(n, 0);

    std::vector<bool> occupied(n, false);
    // Slots claimed by the candidate under test, marked with the attempt number so the array
    // never needs clearing.
    std::vector<std::uint64_t> claimed(n, 0);
    std::uint64_t attempt = 0;
    std::vector<std::size_t> candidate;

    for (std::size_t bucket : order) {
        const auto& members = buckets[bucket];
        if (members.empty())
            break;
        bool placed = false;
        for (std::size_t d0 = 0; d0 < n && !placed; ++d0) {
            for (std::size_t d1 = 0; d1 < n && !placed; ++d1) {
                ++attempt;
                candidate.clear();
                bool fits = true;
                for (std::size_t member : members) {
                    const std::size_t slot = slot_of(parts[member], static_cast<std::uint32_t>(d0),
                        static_cast<std::uint32_t>(d1), n);
                    if (occupied[slot] || claimed[slot] == attempt) {
                        fits = false;
                        break;
                    }
                    claimed[slot] = attempt;
                    candidate.push_back(slot);
                }
                if (!fits)
                    continue;
                for (std::size_t k = 0; k < members.size(); ++k) {
                    occupied[candidate[k]] = true;
                    result.slots[members[k]] = candidate[k];
                }
                result.displacements[bucket * 2] = static_cast<std::uint32_t>(d0);
                result.displacements[bucket * 2 + 1] = static_cast<std::uint32_t>(d1);
                placed = true;
            }
        }
        if (!placed)
            return std::nullopt;
    }
    return result;
}

} // namespace detail

// Places every key in its own slot. The keys must be distinct. A hash key whose buckets cannot
// all be displaced is abandoned for the next one; nullopt only if all attempts fail.
inline std::optional<PerfectHash> build_perfect_hash(
    const std::vector<std::string>& keys, std::uint64_t first_hash_key = kDefaultHashKey, int attempts = 64)
{
    if (keys.size() > UINT32_MAX)
        return std::nullopt;
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return std::nullopt;
    for (int i = 0; i < attempts; ++i) {
        if (auto result = detail::try_hash_key(keys, first_hash_key + static_cast<std::uint64_t>(i)))
            return result;
    }
    return std::nullopt;
}

} // namespace vostral::assets
