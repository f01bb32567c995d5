// The packaged web client: brotli-compressed files in a perfect-hash table generated at build
// time (see tools/asset_packer). Every lookup decompresses afresh; nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vostral::assets {

struct PackedEntry {
    std::string_view key;       // "/index.html"
    std::uint32_t body_offset;  // into the blob
    std::uint32_t body_size;    // compressed size
    std::uint32_t raw_size;     // decompressed size
};

// The generated data of one table.
struct PackedTableData {
    const PackedEntry* entries;
    std::size_t entry_count;
    const std::uint32_t* displacements;  // pairs (d0, d1), one pair per bucket
    std::size_t bucket_count;
    const std::uint8_t* blob;
    std::size_t blob_size;
    std::uint64_t hash_key;
};

class AssetTable {
public:
    explicit AssetTable(const PackedTableData& data) : m_data(data) {}

    [[nodiscard]] const PackedEntry* find(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The file's bytes as exported, decompressed into a fresh buffer.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
    [[nodiscard]] std::size_t size() const { return m_data.entry_count; }
    [[nodiscard]] const PackedTableData& data() const { return m_data; }

private:
    const PackedTableData& m_data;
};

// The record start-up builds and hands to the application context.
class PackagedAssets {
public:
    explicit PackagedAssets(AssetTable table) : m_table(table) {}
    [[nodiscard]] const AssetTable& table() const { return m_table; }

private:
    AssetTable m_table;
};

// The web client's table, generated from the web build.
[[nodiscard]] const PackedTableData& web_client_table_data();

} // namespace vostral::assets
