#include "app/app_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_permissions.h"

namespace vostral::app {
namespace {

TEST(CommandCatalogue, FindsEachEntryByItsNameAndItsId)
{
    auto catalogue = command_catalogue();
    ASSERT_FALSE(catalogue.empty());
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        SCOPED_TRACE(std::string(catalogue[i].name));
        EXPECT_EQ(find_command(catalogue[i].name), &catalogue[i]);
        EXPECT_EQ(&command_entry(static_cast<CommandId>(i)), &catalogue[i]);
    }
    EXPECT_EQ(find_command("voice_connect "), nullptr);
    EXPECT_EQ(find_command("Voice_connect"), nullptr);
    EXPECT_EQ(command_entry(CommandId::voice_publish_audio).name, "voice_publish_audio");
}

TEST(CommandCatalogue, ReadsTheArgumentsInOrderWithTheirKinds)
{
    const CommandEntry& publish = command_entry(CommandId::voice_publish_audio);
    ASSERT_EQ(publish.arguments().size(), 3u);
    EXPECT_EQ(publish.arguments()[0].key, "name");
    EXPECT_EQ(publish.arguments()[0].kind, ArgKind::Text);
    EXPECT_EQ(publish.arguments()[1].key, "maxBitrate");
    EXPECT_EQ(publish.arguments()[1].kind, ArgKind::OptionalPositive);
    EXPECT_EQ(publish.arguments()[2].key, "dtx");
    EXPECT_EQ(publish.arguments()[2].kind, ArgKind::OptionalFlag);
    EXPECT_TRUE(command_entry(CommandId::identity_meta_get).arguments().empty());
    EXPECT_EQ(kind_name(ArgKind::OptionalNumbers), "numbers?");
}

// The framework commands' windows are written down in the catalogue for the page's sake; the
// capability table decides. The two must say the same for every window the program has.
TEST(CommandCatalogue, FrameworkWindowsAreTheCapabilityTables)
{
    PermissionData data = build_permission_data();
    for (const CommandEntry& entry : command_catalogue()) {
        if (!entry.name.starts_with("plugin:"))
            continue;
        for (const char* label : {"main", "logbrowser", "splash"}) {
            SCOPED_TRACE(std::string(entry.name) + " in " + label);
            EXPECT_EQ(!matching_grants(data.table, entry.name, label, true).empty(), window_may_call(entry, label));
        }
    }
}

// Names without "plugin:" are the host's own: the window rule of the dispatcher reads the
// catalogue, so its answers are the catalogue's.
TEST(CommandCatalogue, HostCommandWindowsFollowTheCatalogue)
{
    for (const CommandEntry& entry : command_catalogue()) {
        if (entry.name.starts_with("plugin:"))
            continue;
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_NE(entry.owner, CommandOwner::Framework);
        for (const char* label : {"main", "logbrowser", "splash", "Main"})
            EXPECT_EQ(host_command_allowed(entry.name, label), window_may_call(entry, label)) << label;
    }
}

} // namespace
} // namespace vostral::app
