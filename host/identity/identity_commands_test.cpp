#include "identity/identity_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vostral::identity {
namespace {

// The catalogue names the identity commands; this folder binds each once.
TEST(IdentityCommands, BindEveryIdentityCommandOfTheCatalogue)
{
    IdentityStates states;
    std::multiset<std::string> bound;
    for (const auto& binding : identity_commands(states, "org.example.test"))
        bound.emplace(app::command_entry(binding.id).name);
    std::multiset<std::string> listed;
    for (const auto& entry : app::command_catalogue()) {
        if (entry.owner == app::CommandOwner::Identity)
            listed.emplace(entry.name);
    }
    EXPECT_EQ(bound, listed);
}

} // namespace
} // namespace vostral::identity
