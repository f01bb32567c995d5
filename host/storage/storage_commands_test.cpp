#include "storage/storage_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vostral::storage {
namespace {

// The catalogue names the local database commands; this folder binds each once.
TEST(StorageCommands, BindEveryStorageCommandOfTheCatalogue)
{
    LocalDbState state;
    std::multiset<std::string> bound;
    for (const auto& binding : storage_commands(state, "org.example.test"))
        bound.emplace(app::command_entry(binding.id).name);
    std::multiset<std::string> listed;
    for (const auto& entry : app::command_catalogue()) {
        if (entry.owner == app::CommandOwner::Storage)
            listed.emplace(entry.name);
    }
    EXPECT_EQ(bound, listed);
}

} // namespace
} // namespace vostral::storage
