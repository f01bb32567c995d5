/*
 * Compares the names bound by update_commands with the catalogue entries owned by the updater, so
 * a command missing on either side fails the test.
 */
#include "updater/updater_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vostral::updater {
namespace {

// Stands in for the client that UpdaterEnvironment requires. The test reads the bindings'
// identifiers without running a handler, so no request is made.
class NoNetwork final : public HttpClient {
public:
    ErrorOr<HttpResponse> get(const std::string&, const HttpHeaders&) override { return make_error("offline"); }
};

// The catalogue names the updater's commands; this folder binds each once.
TEST(UpdaterCommands, BindEveryUpdaterCommandOfTheCatalogue)
{
    auto context = app::build_app_context(nullptr);
    ASSERT_TRUE(context.has_value());
    NoNetwork client;
    UpdaterEnvironment environment{context.value(), client, "/usr/bin/vostral", {}, [] {}};
    // Multisets keep duplicates, so a command bound twice differs from one listed once.
    std::multiset<std::string> bound;
    for (const auto& binding : update_commands(environment))
        bound.emplace(app::command_entry(binding.id).name);
    std::multiset<std::string> listed;
    for (const auto& entry : app::command_catalogue()) {
        if (entry.owner == app::CommandOwner::Updater)
            listed.emplace(entry.name);
    }
    EXPECT_EQ(bound, listed);
}

} // namespace
} // namespace vostral::updater
