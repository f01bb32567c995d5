/*
 * Turns the built-in facility manifests and window capabilities into a table from full command
 * name to grants, and answers whether a window may make a call. Manifests and capabilities go into
 * resolve_permission_table, whose Resolver expands each listed permission into command names; each
 * name reached gains a grant carrying the capability's windows. matching_grants then filters that
 * table by origin, command and window label. Host commands bypass the table, and
 * host_command_allowed asks the command catalogue instead.
 */
#include "app/app_permissions.h"

#include <algorithm>
#include <set>

#include "app/app_commands.h"

namespace vostral::app {

namespace {

// Permission identifiers spell command names with "-" where the command has "_".
std::string dashed(std::string_view command)
{
    // The mapping cannot be undone, since "a_b" and "a-b" both give "a-b". That is why expand
    // compares dashed forms instead of turning a permission back into a command name.
    std::string text(command);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

// Every command of a facility and its default set made of one "allow-" permission per command.
PermissionManifest manifest_allowing_all(std::string facility, std::vector<std::string> commands)
{
    // The parameter is moved from here, so the loop has to read manifest.commands. The empty
    // braces are the default set, which the loop fills.
    PermissionManifest manifest{std::move(facility), {}, std::move(commands)};
    for (const std::string& command : manifest.commands)
        manifest.default_set.push_back("allow-" + dashed(command));
    return manifest;
}

// Builds a manifest whose default set covers only some of its commands; the others stay known but
// need a permission of their own. Every default command must also be in `commands`, or its
// "allow-" identifier matches nothing and expanding the default set fails.
PermissionManifest manifest_allowing(std::string facility, std::vector<std::string> commands,
                                     const std::vector<std::string>& default_commands)
{
    PermissionManifest manifest{std::move(facility), {}, std::move(commands)};
    for (const std::string& command : default_commands)
        manifest.default_set.push_back("allow-" + dashed(command));
    return manifest;
}

// Facility names must stay unique, because find_manifest returns the first match. The order does
// not affect resolving, but the unit tests compare it.
std::vector<PermissionManifest> built_in_manifests()
{
    std::vector<PermissionManifest> manifests;

    manifests.push_back(manifest_allowing_all("autostart", {"enable", "disable", "is_enabled"}));

    // The core default set is the union of the core facilities' default sets.
    manifests.push_back(PermissionManifest{"core",
                                           {"core:app:default", "core:event:default", "core:image:default",
                                            "core:menu:default", "core:path:default", "core:resources:default",
                                            "core:tray:default", "core:webview:default", "core:window:default"},
                                           {}});

    // Showing or hiding the app, reading the default icon and setting the theme are left out of
    // the default set, so "core:default" does not grant them.
    manifests.push_back(manifest_allowing("core:app",
                                          {"version", "name", "shell_version", "identifier", "bundle_type",
                                           "app_show", "app_hide", "default_window_icon", "set_app_theme",
                                           "register_listener", "remove_listener"},
                                          {"version", "name", "shell_version", "identifier", "bundle_type",
                                           "register_listener", "remove_listener"}));

    manifests.push_back(manifest_allowing_all("core:event", {"emit", "emit_to", "listen", "unlisten"}));

    manifests.push_back(manifest_allowing_all("core:image", {"new", "from_bytes", "from_path", "rgba", "size"}));

    manifests.push_back(manifest_allowing_all(
        "core:menu", {"new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                      "popup", "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                      "set_as_help_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled",
                      "set_accelerator", "is_checked", "set_checked", "set_icon"}));

    manifests.push_back(manifest_allowing_all("core:path", {"resolve_directory", "resolve", "normalize", "join",
                                                            "dirname", "extname", "basename", "is_absolute"}));

    // Command names may repeat between facilities because the table key includes the facility:
    // this one becomes "plugin:resources|close", apart from "plugin:window|close".
    manifests.push_back(manifest_allowing_all("core:resources", {"close"}));

    manifests.push_back(manifest_allowing_all(
        "core:tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}));

    // The default set takes in the three queries and the devtools toggle. Creating, moving,
    // resizing or closing a web view has no grant from the built-in capabilities.
    manifests.push_back(manifest_allowing(
        "core:webview",
        {"create_webview", "create_webview_window", "get_all_webviews", "webview_position", "webview_size",
         "webview_close", "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
         "webview_hide", "webview_show", "reparent", "clear_all_browsing_data", "internal_toggle_devtools"},
        {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}));

    // The window default set holds the read-only queries; everything that changes a window is
    // granted one command at a time.
    const std::vector<std::string> window_queries = {
        "get_all_windows",   "scale_factor",     "inner_position",          "outer_position",
        "inner_size",        "outer_size",       "is_fullscreen",           "is_minimized",
        "is_maximized",      "is_focused",       "is_decorated",            "is_resizable",
        "is_maximizable",    "is_minimizable",   "is_closable",             "is_visible",
        "is_enabled",        "title",            "current_monitor",         "primary_monitor",
        "monitor_from_point", "available_monitors", "cursor_position",      "theme",
        "is_always_on_top",  "internal_toggle_maximize"};
    // Starting from a copy of the queries guarantees that each default command is also a known
    // command, which expanding "core:window:default" relies on.
    std::vector<std::string> window_commands = window_queries;
    for (const char* command :
         {"create", "center", "request_user_attention", "set_resizable", "set_maximizable", "set_minimizable",
          "set_closable", "set_title", "maximize", "unmaximize", "minimize", "unminimize", "show", "hide", "close",
          "destroy", "set_decorations", "set_shadow", "set_always_on_top", "set_always_on_bottom",
          "set_content_protected", "set_size", "set_min_size", "set_max_size", "set_position", "set_fullscreen",
          "set_focus", "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible", "set_cursor_icon",
          "set_cursor_position", "set_ignore_cursor_events", "start_dragging", "start_resize_dragging",
          "set_progress_bar", "set_icon", "set_visible_on_all_workspaces", "set_title_bar_style", "set_theme",
          "set_enabled", "toggle_maximize"})
        window_commands.emplace_back(command);
    // The command list is moved away, so this must come after the loop that completes it.
    manifests.push_back(manifest_allowing("core:window", std::move(window_commands), window_queries));

    // No built-in capability lists a "log" permission and the core default set does not include
    // one, so this command is known but ends up with no grant.
    manifests.push_back(manifest_allowing_all("log", {"log"}));

    // Only "open" is in the default set; running, feeding or killing a process would have to be
    // listed by name in a capability.
    manifests.push_back(manifest_allowing("shell", {"execute", "spawn", "stdin_write", "kill", "open"}, {"open"}));

    // The default set holds all four commands, but "app-main" lists only the check and the
    // combined download and install. Listing "updater:default" there would also grant "download"
    // and "install" on their own.
    manifests.push_back(manifest_allowing_all("updater", {"check", "download", "install", "download_and_install"}));

    return manifests;
}

// The "logbrowser" list is the "main" list without fullscreen, autostart, shell and updater. No
// capability names the splash window, so matching_grants finds nothing for it.
std::vector<Capability> built_in_capabilities()
{
    // Both windows name the window default set on its own as well as through the core default
    // set, so those commands carry two grants from each capability.
    return {
        Capability{"app-main",
                   {"main"},
                   {"core:default", "core:window:default", "core:window:allow-close", "core:window:allow-minimize",
                    "core:window:allow-start-dragging", "core:window:allow-toggle-maximize",
                    "core:window:allow-set-fullscreen", "autostart:default", "shell:allow-open",
                    "updater:allow-check", "updater:allow-download-and-install"}},
        Capability{"logbrowser-window",
                   {"logbrowser"},
                   {"core:default", "core:window:default", "core:window:allow-close", "core:window:allow-minimize",
                    "core:window:allow-start-dragging", "core:window:allow-toggle-maximize"}},
    };
}

// "core:window" -> "window": the core facilities answer under their short names.
std::string command_prefix(std::string_view facility)
{
    // Only a leading "core:" is dropped, so "shell" gives "plugin:shell|". The command name is
    // appended straight after the bar.
    constexpr std::string_view core_prefix = "core:";
    if (facility.starts_with(core_prefix))
        facility.remove_prefix(core_prefix.size());
    return "plugin:" + std::string(facility) + "|";
}

// Looks identifiers up in one list of manifests. It keeps a reference to that list, which must
// outlive it, and leaves all progress in the caller's two sets, so one instance serves every
// permission.
class Resolver {
public:
    explicit Resolver(const std::vector<PermissionManifest>& manifests) : m_manifests(manifests) {}

    // Collects the full command names one permission identifier reaches. `relative_to` is the
    // facility whose default set names the identifier (identifiers without ":" are local to it).
    ErrorOr<void> expand(std::string_view identifier, const PermissionManifest* relative_to,
                         std::set<std::string>& commands, std::set<std::string>& visited, int depth = 0)
    {
        // Sets only nest a few levels; anything deeper is a cycle in the data.
        if (depth > 8)
            return make_error("permission set `" + std::string(identifier) + "` nests too deeply");

        const PermissionManifest* manifest = relative_to;
        std::string_view name = identifier;
        // Splits at the last colon because facility names contain colons themselves:
        // "core:window:allow-close" becomes facility "core:window" and name "allow-close".
        // Splitting at the first would look for the facility "core".
        std::size_t colon = identifier.rfind(':');
        if (colon != std::string_view::npos) {
            manifest = find_manifest(identifier.substr(0, colon));
            name = identifier.substr(colon + 1);
        }
        // Reached with an unknown facility, or with an identifier without a colon listed directly
        // in a capability, where there is no facility to be local to.
        if (manifest == nullptr)
            return make_error("unknown permission `" + std::string(identifier) + "`");

        // The key is always written out with its facility, so a local "allow-b" inside "inner" and
        // a full "inner:allow-b" count as the same permission.
        std::string key = manifest->facility + ":" + std::string(name);
        // A repeated identifier succeeds without adding anything. This absorbs duplicates and also
        // ends a set that leads back to itself.
        if (!visited.insert(key).second)
            return {};

        // Members are expanded with this manifest as their home, so "allow-enable" in the
        // autostart set is looked up among the autostart commands. A member that does not resolve
        // fails the whole set.
        if (name == "default") {
            for (const std::string& member : manifest->default_set)
                TRY(expand(member, manifest, commands, visited, depth + 1));
            return {};
        }
        constexpr std::string_view allow_prefix = "allow-";
        if (name.starts_with(allow_prefix)) {
            std::string_view wanted = name.substr(allow_prefix.size());
            for (const std::string& command : manifest->commands) {
                // Only the dashed spelling matches: "allow-set-title" finds set_title, while
                // "allow-set_title" does not.
                if (dashed(command) == wanted) {
                    // The table keeps the command's own spelling, so
                    // "core:window:allow-start-dragging" yields "plugin:window|start_dragging".
                    commands.insert(command_prefix(manifest->facility) + command);
                    return {};
                }
            }
        }
        // Names that are neither "default" nor a matching "allow-" end here, "deny-" ones
        // included, since expansion knows no denials.
        return make_error("unknown permission `" + key + "`");
    }

private:
    // The result points into the referenced list. Null means no facility has exactly this name,
    // and expand reports that as an unknown permission.
    const PermissionManifest* find_manifest(std::string_view facility) const
    {
        for (const PermissionManifest& manifest : m_manifests) {
            if (manifest.facility == facility)
                return &manifest;
        }
        return nullptr;
    }

    const std::vector<PermissionManifest>& m_manifests;
};

} // namespace

// Fails as a whole at the first identifier that does not resolve, so a caller never receives a
// partly filled table.
ErrorOr<CommandPermissionTable> resolve_permission_table(const std::vector<PermissionManifest>& manifests,
                                                         const std::vector<Capability>& capabilities)
{
    Resolver resolver(manifests);
    CommandPermissionTable table;
    for (const Capability& capability : capabilities) {
        for (const std::string& permission : capability.permissions) {
            // Each listed permission grants once, however many of its nested sets reach a command.
            std::set<std::string> commands;
            // Both sets start empty for each listed permission. Sharing them would make
            // "core:window:default" add nothing after "core:default", and the window queries would
            // lose their second grant.
            std::set<std::string> visited;
            auto expanded = resolver.expand(permission, nullptr, commands, visited);
            if (expanded.is_error()) {
                // Names the capability, because the same identifier can be listed in several of
                // them.
                return make_error("capability `" + capability.identifier + "`: " + expanded.error().text);
            }
            // The grants of one command follow the order of the capabilities and of the
            // permissions they list; the sorted set only decides which command is handled first.
            for (const std::string& command : commands)
                table[command].push_back(CapabilityGrant{ExecutionContext::Local, capability.windows, {}});
        }
    }
    return table;
}

PermissionData build_permission_data()
{
    // The manifests are stored before resolving and stay available even if the table is left
    // empty.
    PermissionData data;
    data.manifests = built_in_manifests();
    auto table = resolve_permission_table(data.manifests, built_in_capabilities());
    // The data above is fixed at build time and checked by the unit tests; an unresolvable
    // identifier here would leave every framework command refused, which is the safe outcome.
    if (table.has_value())
        data.table = table.release_value();
    return data;
}

// Returns pointers into `table`, so they are valid only while the table exists and its entries are
// unchanged. An unknown command, a remote origin and a window without a grant all give the same
// empty result.
std::vector<const CapabilityGrant*> matching_grants(const CommandPermissionTable& table, std::string_view command,
                                                    std::string_view window_label, bool local_origin)
{
    std::vector<const CapabilityGrant*> grants;
    // Only pages of the local origin are covered by the capabilities; remote content gets nothing.
    if (!local_origin)
        return grants;
    // The map's transparent comparison lets a string_view be looked up without building a string.
    // The match is exact, so another letter case or a trailing blank finds nothing.
    auto entry = table.find(command);
    if (entry == table.end())
        return grants;
    // Every grant naming the window is returned: "plugin:window|title" gives two for "main".
    // Labels are compared whole, with no pattern matching.
    for (const CapabilityGrant& grant : entry->second) {
        if (std::find(grant.windows.begin(), grant.windows.end(), window_label) != grant.windows.end())
            grants.push_back(&grant);
    }
    return grants;
}

bool host_command_allowed(std::string_view command, std::string_view window_label)
{
    // A name the catalogue does not hold is let through, so the router answers "not found".
    const CommandEntry* entry = find_command(command);
    // The null test must come first, as the entry is dereferenced on the right-hand side.
    return entry == nullptr || window_may_call(*entry, window_label);
}

} // namespace vostral::app
