/*
 * Exercises the keyed hash, the slot placement and the lookup with decompression at three levels.
 * The hash is compared with fixed reference values, a generated fixture table is read as it
 * stands, and BuiltTable assembles tables in memory whose entries and blob the tests can then
 * alter. AssetTable keeps only a reference to its PackedTableData, so the data has to outlive each
 * table made over it. The refusal tests separate the two stages: find judges the key alone, while
 * lookup also checks the body's bounds, its decoding and its length.
 */
#include "assets/assets_table.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <set>
#include <string>
#include <vector>

#include "assets/assets_fixture_table.h"
#include "assets/assets_phf.h"
#include "assets/assets_siphash.h"

namespace vostral::assets {
namespace {

// Bytes in the type that lookup returns, so a test can compare the optional directly and a nullopt
// shows up as a mismatch instead of being dereferenced.
std::vector<std::uint8_t> table_bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> brotli(std::string_view raw)
{
    // size is the capacity on the way in and the compressed length on the way out, so the buffer
    // starts at the worst case and is cut down afterwards. Empty input still gives a stream of at
    // least one byte.
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
    std::vector<std::uint8_t> out(size);
    // The decoder reads any quality; a fast one keeps tables of thousands of bodies cheap to build.
    EXPECT_TRUE(BrotliEncoderCompress(1, BROTLI_MIN_WINDOW_BITS, BROTLI_MODE_GENERIC, raw.size(),
        reinterpret_cast<const std::uint8_t*>(raw.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A table assembled in memory the way the packer assembles one, for cases the fixture tree
// cannot hold (damaged bodies, thousands of keys).
struct BuiltTable {
    std::vector<std::string> keys;  // owns the bytes the entries' keys view
    std::vector<PackedEntry> entries;
    std::vector<std::uint32_t> displacements;
    std::vector<std::uint8_t> blob;
    // Points into the vectors above. A test that changes a byte of blob or a field of entries in
    // place therefore changes what a table over data sees.
    PackedTableData data{};

    // A copy would get its own vectors, but its data and its entries' keys would still point into
    // the source object. Declaring these also suppresses the implicit moves.
    BuiltTable(const BuiltTable&) = delete;
    BuiltTable& operator=(const BuiltTable&) = delete;

    // contents runs parallel to table_keys and must be at least as long, since contents[i] is read
    // without a check.
    BuiltTable(std::vector<std::string> table_keys, const std::vector<std::string>& contents)
        : keys(std::move(table_keys))
    {
        // The entries point into this object's own vectors.
        auto hash = build_perfect_hash(keys);
        EXPECT_TRUE(hash.has_value());
        // EXPECT_TRUE does not stop the constructor. Leaving here keeps data zeroed, and an
        // entry_count of 0 makes find return nullptr before it touches a pointer.
        if (!hash)
            return;
        entries.resize(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto body = brotli(contents[i]);
            // slots[i] is the index where key i must sit for find to reach it. The offset is the
            // blob's size before this body is appended, so the insert has to come after: with a
            // first body of 16 bytes, the offsets start 0, 16. Equal contents are stored twice
            // here, not shared.
            entries[hash->slots[i]] = PackedEntry{keys[i], static_cast<std::uint32_t>(blob.size()),
                static_cast<std::uint32_t>(body.size()), static_cast<std::uint32_t>(contents[i].size())};
            blob.insert(blob.end(), body.begin(), body.end());
        }
        displacements = hash->displacements;
        // Taken last, when no vector will grow any more; a later reallocation would leave these
        // pointers dangling. Displacements come in pairs, so four numbers describe two buckets.
        data = PackedTableData{entries.data(), entries.size(), displacements.data(), displacements.size() / 2,
            blob.data(), blob.size(), hash->hash_key};
    }
};

TEST(SipHash, MatchesTheReferenceVectors)
{
    // Key 00..0f, message 00..(n-1): the published vectors of both variants.
    const std::uint64_t k0 = 0x0706050403020100ULL;
    // Key bytes 08 to 0f read little-endian, as k0 holds bytes 00 to 07.
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    std::string message;
    for (int i = 0; i < 64; ++i)
        message += static_cast<char>(i);
    auto prefix = [&](std::size_t n) { return std::string_view(message).substr(0, n); };
    auto sip24 = [&](std::size_t n) { return siphash<2, 4>(k0, k1, prefix(n)); };
    auto sip13 = [&](std::size_t n) { return siphash<1, 3>(k0, k1, prefix(n)); };

    // The lengths cover the block arithmetic: 0 has only the final length block, 8 is one whole
    // block with an empty tail, 15 is one block and seven tail bytes, and 63 is seven blocks and
    // seven tail bytes.
    EXPECT_EQ(sip24(0), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(sip24(1), 0x74f839c593dc67fdULL);
    EXPECT_EQ(sip24(8), 0x93f5f5799a932462ULL);
    EXPECT_EQ(sip24(15), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(sip24(63), 0x958a324ceb064572ULL);

    EXPECT_EQ(sip13(0), 0xabac0158050fc4dcULL);
    EXPECT_EQ(sip13(1), 0xc9f49bf37d57ca93ULL);
    EXPECT_EQ(sip13(7), 0xd3927d989bb11140ULL);
    EXPECT_EQ(sip13(8), 0x369095118d299a8eULL);
    EXPECT_EQ(sip13(15), 0xd320d86d2a519956ULL);
    EXPECT_EQ(sip13(16), 0xcc4fdd1a7d908b66ULL);
    EXPECT_EQ(sip13(63), 0x9d199062b7bbb3a8ULL);
}

TEST(SipHash, IsUsableAtCompileTime)
{
    // A constexpr variable forces the evaluation into the compiler, so a hash that stopped being
    // constexpr would break the build, not fail at run time.
    constexpr auto hash = key_hash(kDefaultHashKey, "/index.html");
    static_assert(hash == siphash<1, 3>(kDefaultHashKey, 0, "/index.html"));
    SUCCEED();
}

TEST(FixtureTable, FindsEveryKeyInItsOwnSlot)
{
    const AssetTable table(fixture_table_data());
    // Keeps the loop from passing over an empty or tiny table. Eleven entries already call for (11
    // + 4) / 5 = 3 buckets.
    ASSERT_GT(table.size(), 10u);
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const PackedEntry& entry = table.data().entries[i];
        // Compares addresses, not keys, so the entry found must be the very one in this slot.
        EXPECT_EQ(table.find(entry.key), &entry) << entry.key;
        EXPECT_TRUE(table.contains(entry.key));
        keys.insert(entry.key);
    }
    EXPECT_EQ(keys.size(), table.size());
    EXPECT_EQ(table.data().bucket_count, bucket_count_for(table.size()));
}

TEST(FixtureTable, HoldsTheFixtureTreeUnderSlashKeys)
{
    const AssetTable table(fixture_table_data());
    for (const char* key : {"/index.html", "/404.html", "/404/index.html", "/user/preview/index.html",
             "/audio-worklet.js", "/notes.txt", "/with space.txt", "/assets/app.js.map", "/assets/copy-a.txt",
             "/assets/copy-b.txt", "/wasm/audio-native.wasm", "/fonts/fixture.woff", "/fonts/fixture.woff2",
             "/favicon.ico", "/logo.svg", "/broken.html"}) {
        EXPECT_TRUE(table.contains(key)) << key;
    }
}

TEST(FixtureTable, RejectsKeysItDoesNotHold)
{
    const AssetTable table(fixture_table_data());
    for (const char* key : {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/404",
             "/user/preview", "//index.html", "/assets", "/no-such-file.js"}) {
        // Each of these still hashes to some slot, and only the full key comparison refuses it.
        // The table does no path clean-up or fallback: "/404" is not turned into "/404.html" at
        // this level.
        EXPECT_EQ(table.find(key), nullptr) << key;
        EXPECT_FALSE(table.lookup(key).has_value()) << key;
    }
}

TEST(FixtureTable, LookupReturnsTheFileAsExported)
{
    const AssetTable table(fixture_table_data());
    EXPECT_EQ(table.lookup("/notes.txt"), table_bytes("plain fixture notes\n"));
    // The length is given because the text starts with a NUL; taken as a plain C string it would
    // be empty.
    EXPECT_EQ(table.lookup("/wasm/audio-native.wasm"), table_bytes(std::string_view("\0asm\1\0\0\0", 8)));
}

TEST(FixtureTable, EqualFilesShareOneBody)
{
    const AssetTable table(fixture_table_data());
    const PackedEntry* a = table.find("/assets/copy-a.txt");
    const PackedEntry* b = table.find("/assets/copy-b.txt");
    const PackedEntry* other = table.find("/notes.txt");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(a->body_offset, b->body_offset);
    EXPECT_EQ(a->body_size, b->body_size);
    // A file with other contents has another offset, so the equal offsets above do not come from
    // every entry pointing at one place.
    EXPECT_NE(a->body_offset, other->body_offset);
    EXPECT_EQ(table.lookup("/assets/copy-a.txt"), table.lookup("/assets/copy-b.txt"));
}

TEST(FixtureTable, EachLookupDecompressesIntoItsOwnBuffer)
{
    const AssetTable table(fixture_table_data());
    auto first = table.lookup("/index.html");
    auto second = table.lookup("/index.html");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*first, *second);
    // Both buffers are alive at this point, so differing addresses do mean separate storage.
    EXPECT_NE(first->data(), second->data());
    // Changing one answer leaves the next one untouched: nothing is shared or cached.
    (*first)[0] = 'X';
    EXPECT_EQ(table.lookup("/index.html"), second);
}

TEST(FixtureTable, BodiesLieInsideTheBlob)
{
    const auto& data = fixture_table_data();
    for (std::size_t i = 0; i < data.entry_count; ++i) {
        const PackedEntry& entry = data.entries[i];
        // Widened before adding: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
        EXPECT_LE(std::size_t{entry.body_offset} + entry.body_size, data.blob_size) << entry.key;
    }
}

TEST(BuiltTable, ThousandsOfKeysAllResolve)
{
    std::vector<std::string> keys;
    std::vector<std::string> contents;
    for (int i = 0; i < 3000; ++i) {
        keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
        // Every third body is empty, which takes lookup through its spare-byte destination, as an
        // empty vector may have no address to decode to.
        contents.push_back(i % 3 == 0 ? std::string() : "body " + std::to_string(i));
    }
    const BuiltTable built(keys, contents);
    const AssetTable table(built.data);
    ASSERT_EQ(table.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto body = table.lookup(keys[i]);
        ASSERT_TRUE(body.has_value()) << keys[i];
        EXPECT_EQ(*body, table_bytes(contents[i])) << keys[i];
    }
    // Neither key was added: 1 is no multiple of 7919, and the second is a stored key with one
    // character more.
    EXPECT_EQ(table.find("/assets/chunk-1.js"), nullptr);
    EXPECT_EQ(table.find("/assets/chunk-0.jsx"), nullptr);
}

TEST(BuiltTable, IsDeterministic)
{
    const std::vector<std::string> keys{"/a", "/b", "/c", "/d", "/e", "/f", "/g"};
    auto first = build_perfect_hash(keys);
    auto second = build_perfect_hash(keys);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->hash_key, second->hash_key);
    EXPECT_EQ(first->displacements, second->displacements);
    EXPECT_EQ(first->slots, second->slots);
}

TEST(BuiltTable, DuplicateKeysHaveNoPerfectHash)
{
    // Equal strings hash alike under any key, so they share a bucket and a slot whatever the
    // displacement.
    EXPECT_FALSE(build_perfect_hash({"/a", "/b", "/a"}).has_value());
}

TEST(BuiltTable, EmptyTableFindsNothing)
{
    // One zero pair for the single bucket, the count bucket_count_for(0) gives. find must return
    // before slot_of, which would take a remainder by zero.
    const std::uint32_t displacements[2] = {0, 0};
    const PackedTableData data{nullptr, 0, displacements, 1, nullptr, 0, kDefaultHashKey};
    const AssetTable table(data);
    EXPECT_EQ(table.find("/index.html"), nullptr);
    EXPECT_FALSE(table.lookup("/index.html").has_value());
}

TEST(BuiltTable, DamagedBodyIsNotServed)
{
    BuiltTable built({"/index.html"}, {"<!DOCTYPE html><p>hello</p>"});
    // Shows the intact table serves the file, so the refusal below can only come from the damage.
    ASSERT_TRUE(AssetTable(built.data).lookup("/index.html").has_value());

    for (auto& byte : built.blob)
        byte ^= 0x5A;
    // The key lives outside the blob, so find still succeeds; only lookup, which decodes the body,
    // notices.
    EXPECT_NE(AssetTable(built.data).find("/index.html"), nullptr);
    EXPECT_FALSE(AssetTable(built.data).lookup("/index.html").has_value());
}

TEST(BuiltTable, BodyOfAnotherLengthIsNotServed)
{
    BuiltTable longer({"/a.txt"}, {"twelve bytes"});
    // Twelve bytes do not fit a buffer of 5, so the decoder reports no success. With 40 below it
    // succeeds but yields 12, and the length comparison refuses it.
    longer.entries[0].raw_size = 5;
    EXPECT_FALSE(AssetTable(longer.data).lookup("/a.txt").has_value());

    BuiltTable shorter({"/a.txt"}, {"twelve bytes"});
    shorter.entries[0].raw_size = 40;
    EXPECT_FALSE(AssetTable(shorter.data).lookup("/a.txt").has_value());
}

TEST(BuiltTable, BodyOutsideTheBlobIsNotServed)
{
    BuiltTable truncated({"/a.txt"}, {"some text"});
    // The blob holds just this body at offset 0, so one byte less leaves the body one byte too
    // long.
    truncated.data.blob_size = truncated.blob.size() - 1;
    EXPECT_FALSE(AssetTable(truncated.data).lookup("/a.txt").has_value());

    BuiltTable misplaced({"/a.txt"}, {"some text"});
    // Beyond the blob's end, so the offset test refuses it before blob_size - body_offset could
    // wrap round to a huge value.
    misplaced.entries[0].body_offset = 0xFFFFFFF0u;
    EXPECT_FALSE(AssetTable(misplaced.data).lookup("/a.txt").has_value());
}

} // namespace
} // namespace vostral::assets
