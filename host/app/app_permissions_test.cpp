/*
 * Checks the resolved permission table against hand-written name lists, then the lookups made on
 * that table and on host commands. Three constant sets sort the command names by which windows
 * hold grants and how often, and they drive both the test of exact names and the test of grant
 * order. The coverage and matrix tests go through matching_grants, as a real call would be judged.
 * The last two tests resolve small capabilities of their own to reach the failures and repeated
 * grants in isolation.
 */
#include "app/app_permissions.h"

#include <gtest/gtest.h>

#include <set>

namespace vostral::app {
namespace {

// Reached only by "app-main": the autostart commands through that facility's default set, the
// other four through permissions listed one by one.
const std::set<std::string> kMainOnly = {
    "plugin:autostart|disable", "plugin:autostart|enable",           "plugin:autostart|is_enabled",
    "plugin:shell|open",        "plugin:updater|check",              "plugin:updater|download_and_install",
    "plugin:window|set_fullscreen",
};

// Reached by one listed permission in each of the two capabilities. The four window commands at
// the end are listed singly; the rest come through "core:default".
const std::set<std::string> kBothOnce = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|close",
    "plugin:window|minimize",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};

// These are the commands of the window default set. Each capability reaches them twice, through
// "core:default" and through "core:window:default", so adding a query there means adding it here
// as well.
const std::set<std::string> kBothTwice = {
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};

// Reduces grants to their window labels in table order, so that one comparison covers both count
// and order. On the way it checks the shape every grant must have: local, one window, no web
// views.
std::vector<std::string> window_sequence(const std::vector<CapabilityGrant>& grants)
{
    std::vector<std::string> labels;
    for (const CapabilityGrant& grant : grants) {
        EXPECT_EQ(grant.context, ExecutionContext::Local);
        EXPECT_EQ(grant.windows.size(), 1u);
        EXPECT_TRUE(grant.webviews.empty());
        // A wrong window count does not stop the function, so the empty case is handled before
        // front() is called.
        labels.push_back(grant.windows.empty() ? "" : grant.windows.front());
    }
    return labels;
}

TEST(PermissionTable, HoldsExactlyTheResolvedNames)
{
    const CommandPermissionTable table = build_permission_data().table;
    // A set drops duplicates silently, so these sizes catch a name entered twice in the lists
    // above.
    EXPECT_EQ(kMainOnly.size(), 7u);
    EXPECT_EQ(kBothOnce.size(), 66u);
    EXPECT_EQ(kBothTwice.size(), 26u);
    // 7 + 66 + 26 = 99, which also requires that the three lists do not overlap.
    ASSERT_EQ(table.size(), 99u);

    std::set<std::string> expected = kMainOnly;
    expected.insert(kBothOnce.begin(), kBothOnce.end());
    expected.insert(kBothTwice.begin(), kBothTwice.end());
    std::set<std::string> actual;
    for (const auto& [name, grants] : table)
        actual.insert(name);
    // Comparing whole sets finds both a missing command and one that has been granted by mistake.
    EXPECT_EQ(actual, expected);
}

TEST(PermissionTable, GrantCountsAndOrder)
{
    const CommandPermissionTable table = build_permission_data().table;
    // Holds pointers to the constant sets, which last for the whole program, so nothing is copied.
    struct Group {
        const std::set<std::string>* names;
        std::vector<std::string> windows;
    };
    // The sequences follow the capability order: both grants of "app-main" come before those of
    // "logbrowser-window". Grants from the two permissions of one capability therefore stand side
    // by side.
    const std::vector<Group> groups = {
        {&kMainOnly, {"main"}},
        {&kBothOnce, {"main", "logbrowser"}},
        {&kBothTwice, {"main", "main", "logbrowser", "logbrowser"}},
    };
    for (const Group& group : groups) {
        for (const std::string& name : *group.names) {
            SCOPED_TRACE(name);
            auto entry = table.find(name);
            // Stops before the iterator is dereferenced when a name is missing.
            ASSERT_NE(entry, table.end());
            EXPECT_EQ(window_sequence(entry->second), group.windows);
        }
    }
}

TEST(PermissionTable, PerWindowCoverage)
{
    const CommandPermissionTable table = build_permission_data().table;
    struct Coverage {
        const char* window;
        std::size_t names;
    };
    // "logbrowser" misses exactly the main-only names, 99 - 7 = 92, and "splash" has no
    // capability.
    for (const Coverage& coverage : {Coverage{"main", 99}, Coverage{"logbrowser", 92}, Coverage{"splash", 0}}) {
        SCOPED_TRACE(coverage.window);
        std::size_t covered = 0;
        for (const auto& [name, grants] : table) {
            // Counts commands, not grants, so a query granted twice still adds one.
            if (!matching_grants(table, name, coverage.window, true).empty())
                ++covered;
        }
        EXPECT_EQ(covered, coverage.names);
    }
}

// The two numbers are the grants expected for a call from the local origin. Any number above 0
// means allowed, and 2 marks a window query.
struct MatrixCase {
    const char* command;
    std::size_t main;
    std::size_t logbrowser;
};

TEST(PermissionTable, MatchingGrantsMatrix)
{
    const CommandPermissionTable table = build_permission_data().table;
    // The zero rows cover different reasons: "download", "install", "log" and "set_title" are
    // known but not granted to any window, "Close" and "close " differ from the real name by case
    // or a blank, and "keychain_get" is a host command, which this table does not hold.
    const std::vector<MatrixCase> cases = {
        {"plugin:app|version", 1, 1},
        {"plugin:window|close", 1, 1},
        {"plugin:window|is_maximized", 2, 2},
        {"plugin:window|internal_toggle_maximize", 2, 2},
        {"plugin:window|set_fullscreen", 1, 0},
        {"plugin:shell|open", 1, 0},
        {"plugin:autostart|enable", 1, 0},
        {"plugin:autostart|is_enabled", 1, 0},
        {"plugin:updater|check", 1, 0},
        {"plugin:updater|download_and_install", 1, 0},
        {"plugin:updater|download", 0, 0},
        {"plugin:updater|install", 0, 0},
        {"plugin:log|log", 0, 0},
        {"plugin:window|set_title", 0, 0},
        {"plugin:webview|internal_toggle_devtools", 1, 1},
        {"plugin:window|Close", 0, 0},
        {"plugin:window|close ", 0, 0},
        {"keychain_get", 0, 0},
    };
    for (const MatrixCase& test : cases) {
        SCOPED_TRACE(test.command);
        EXPECT_EQ(matching_grants(table, test.command, "main", true).size(), test.main);
        EXPECT_EQ(matching_grants(table, test.command, "logbrowser", true).size(), test.logbrowser);
        EXPECT_TRUE(matching_grants(table, test.command, "splash", true).empty());
        // Labels are case-sensitive, so "Main" is a different window from "main" and gets nothing.
        EXPECT_TRUE(matching_grants(table, test.command, "Main", true).empty());
        // Remote content is never covered.
        EXPECT_TRUE(matching_grants(table, test.command, "main", false).empty());
        EXPECT_TRUE(matching_grants(table, test.command, "logbrowser", false).empty());
    }
}

// Covers the separate rule for host commands, which does not use the permission table. Besides the
// voice commands it checks the open side: the altered spellings "voice_connect " and
// "Voice_connect" must not fall under the restriction, so they are let through.
TEST(HostCommandGrants, VoiceCommandsBelongToTheMainWindowOnly)
{
    for (const char* command : {"voice_connect", "voice_disconnect", "voice_publish_audio", "voice_push_audio",
                                "voice_unpublish", "voice_mute", "voice_set_volume", "voice_set_deafened",
                                "voice_screen_start", "voice_screen_stop", "voice_get_stats", "voice_poll_events"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(host_command_allowed(command, "main"));
        // "logbrowser" holds many framework grants, which must not help it with a command reserved
        // for the main window.
        EXPECT_FALSE(host_command_allowed(command, "logbrowser"));
        EXPECT_FALSE(host_command_allowed(command, "splash"));
        EXPECT_FALSE(host_command_allowed(command, "Main"));
    }
    // The identity commands stay open to every window of the local origin.
    for (const char* command : {"keychain_get", "local_db_query", "open_log_browser", "voice_connect ", "Voice_connect"})
        EXPECT_TRUE(host_command_allowed(command, "logbrowser")) << command;
}

// Compares a vector, so order counts as well as content. "core" is a manifest of its own, with a
// default set but no commands.
TEST(PermissionTable, ManifestsCoverEveryFacility)
{
    PermissionData data = build_permission_data();
    std::vector<std::string> facilities;
    for (const PermissionManifest& manifest : data.manifests)
        facilities.push_back(manifest.facility);
    EXPECT_EQ(facilities, (std::vector<std::string>{"autostart", "core", "core:app", "core:event", "core:image",
                                                    "core:menu", "core:path", "core:resources", "core:tray",
                                                    "core:webview", "core:window", "log", "shell", "updater"}));
}

TEST(PermissionTable, UnknownPermissionsFailToResolve)
{
    // Uses the real manifests, so only the permission under test can make resolving fail.
    const std::vector<PermissionManifest> manifests = build_permission_data().manifests;
    // In order: a command the facility does not have, a facility that does not exist, a "deny-"
    // name, which expansion does not accept, an identifier without a facility, and a command
    // written with an underscore where a dash is required.
    for (const char* permission : {"core:window:allow-fly", "nothing:default", "core:window:deny-close", "default",
                                   "core:window:allow-set_title"}) {
        SCOPED_TRACE(permission);
        auto table = resolve_permission_table(manifests, {Capability{"test", {"main"}, {permission}}});
        ASSERT_TRUE(table.is_error());
        // Only the capability's name is required in the message, as the wording after it differs
        // between the cases.
        EXPECT_NE(table.error().text.find("capability `test`"), std::string::npos) << table.error().text;
    }
}

TEST(PermissionTable, NestedSetsGrantOncePerListedPermission)
{
    // "allow-a" and "allow-b" have no colon and so belong to the facility listing them. "allow-b"
    // appears twice on purpose: the repeat must not produce a second grant.
    const std::vector<PermissionManifest> manifests = {
        {"outer", {"inner:default", "allow-a"}, {"a"}},
        {"inner", {"allow-b", "allow-b"}, {"b"}},
    };
    // In "one", "outer:default" reaches b through "inner:default" and then a, and "inner:allow-b"
    // reaches b once more. "two" adds only a.
    auto table = resolve_permission_table(
        manifests, {Capability{"one", {"w1"}, {"outer:default", "inner:allow-b"}}, Capability{"two", {"w2"}, {"outer:allow-a"}}});
    ASSERT_TRUE(table.has_value()) << table.error().text;
    // The grants of a come from two capabilities, so they keep capability order: "w1", then "w2".
    EXPECT_EQ(window_sequence(table.value().at("plugin:outer|a")), (std::vector<std::string>{"w1", "w2"}));
    // Two listed permissions of "one" reach b, hence "w1" twice. A third entry would mean that the
    // repeated "allow-b" had been counted.
    EXPECT_EQ(window_sequence(table.value().at("plugin:inner|b")), (std::vector<std::string>{"w1", "w1"}));
}

} // namespace
} // namespace vostral::app
