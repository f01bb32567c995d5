#include "assets/assets_table.h"

#include <brotli/decode.h>

#include "assets/assets_siphash.h"

namespace vostral::assets {

const PackedEntry* AssetTable::find(std::string_view key) const
{
    if (m_data.entry_count == 0 || m_data.bucket_count == 0)
        return nullptr;
    // One hash, one displacement pair, one candidate: a key that is not in the table lands on
    // some other key's slot, and the comparison turns it away.
    const auto parts = split_hash(key_hash(m_data.hash_key, key));
    const std::size_t bucket = bucket_of(parts, m_data.bucket_count);
    const std::uint32_t d0 = m_data.displacements[bucket * 2];
    const std::uint32_t d1 = m_data.displacements[bucket * 2 + 1];
    const PackedEntry& entry = m_data.entries[slot_of(parts, d0, d1, m_data.entry_count)];
    return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const
{
    const PackedEntry* entry = find(key);
    if (entry == nullptr)
        return std::nullopt;
    if (entry->body_offset > m_data.blob_size || entry->body_size > m_data.blob_size - entry->body_offset)
        return std::nullopt;

    // Decoded straight into a buffer of the recorded size: a body that decodes to anything
    // longer fails for want of room, and one that decodes shorter is caught below.
    std::vector<std::uint8_t> out(entry->raw_size);
    std::uint8_t spare = 0;
    std::uint8_t* destination = out.empty() ? &spare : out.data();
    std::size_t decoded_size = out.size();
    const auto result = BrotliDecoderDecompress(
        entry->body_size, m_data.blob + entry->body_offset, &decoded_size, destination);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->raw_size)
        return std::nullopt;
    return out;
}

} // namespace vostral::assets
