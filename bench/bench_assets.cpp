// Throughput of the packaged web client: every lookup hashes the key, finds the entry and
// brotli-decodes the body into a fresh buffer, exactly as a request from the page does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "assets/assets_serving.h"
#include "assets/assets_table.h"

namespace {

using vostral::assets::AssetTable;
using vostral::assets::PackedEntry;
using vostral::assets::web_client_table_data;

const PackedEntry* largest_entry(const AssetTable& table)
{
    const PackedEntry* largest = nullptr;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const PackedEntry& entry = table.data().entries[i];
        if (largest == nullptr || entry.raw_size > largest->raw_size)
            largest = &entry;
    }
    return largest;
}

void lookup_all_keys(benchmark::State& state)
{
    const AssetTable table(web_client_table_data());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            auto body = table.lookup(table.data().entries[i].key);
            if (!body) {
                state.SkipWithError("a packaged body does not decode");
                return;
            }
            bytes += static_cast<std::int64_t>(body->size());
            benchmark::DoNotOptimize(body->data());
        }
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.size()));
    state.counters["files"] = static_cast<double>(table.size());
}
BENCHMARK(lookup_all_keys)->Unit(benchmark::kMillisecond);

void lookup_largest_body(benchmark::State& state)
{
    const AssetTable table(web_client_table_data());
    const PackedEntry* largest = largest_entry(table);
    if (largest == nullptr) {
        state.SkipWithError("the web table is empty");
        return;
    }
    const std::string key(largest->key);
    for (auto _ : state) {
        auto body = table.lookup(key);
        if (!body) {
            state.SkipWithError("the largest body does not decode");
            return;
        }
        benchmark::DoNotOptimize(body->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(largest->raw_size));
    state.SetLabel(key);
}
BENCHMARK(lookup_largest_body)->Unit(benchmark::kMillisecond);

// The request path as the page sends it, including the fallbacks and the content type.
void serve_entry_document(benchmark::State& state)
{
    const AssetTable table(web_client_table_data());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto served = vostral::assets::serve_asset(table, "/");
        bytes += static_cast<std::int64_t>(served.body.size());
        benchmark::DoNotOptimize(served.body.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(serve_entry_document);

// Hash and compare only: the cost of a key that is not in the table.
void find_missing_key(benchmark::State& state)
{
    const AssetTable table(web_client_table_data());
    for (auto _ : state)
        benchmark::DoNotOptimize(table.find("/settings/account/notifications"));
}
BENCHMARK(find_missing_key);

} // namespace

BENCHMARK_MAIN();
