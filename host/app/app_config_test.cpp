/*
 * Pins the values the built-in configuration record must carry and the errors that malformed
 * source texts must produce. The value tests go through build_default, which builds a complete
 * context without assets and returns it by value, so no test depends on another. The window tests
 * compare each entry with its expectation row plus a block of flags common to both windows. The
 * last two tests take a fresh copy of the default texts, change one field and pass it to
 * build_app_context, so a failure can be tied to that field.
 */
#include "app/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vostral::app {
namespace {

// The ASSERT macros cannot be used in a function that returns a value, so a failed build is
// recorded with EXPECT_TRUE. The error text is read only on the error branch.
AppContext build_default()
{
    auto context = build_app_context(nullptr);
    EXPECT_TRUE(context.has_value()) << (context.is_error() ? context.error().text : "");
    return context.release_value();
}

// Initialised by position: the five trailing bools would be swapped without a compiler error, so a
// new field must go to the same place in both rows of kWindows.
struct WindowExpectation {
    std::string label;
    std::string url;
    std::string title;
    double width;
    double height;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool center;
    bool resizable;
    bool visible;
    bool decorations;
    bool always_on_top;
};

// The bools read center, resizable, visible, decorations, always_on_top. So "main" starts hidden
// and resizable, while "splash" starts visible, centred, fixed in size and on top; neither has
// decorations.
const std::vector<WindowExpectation> kWindows = {
    {"main", "index.html", "Vostral", 1200, 800, 800.0, 500.0, false, true, false, false, false},
    {"splash", "splash.html", "Vostral", 420, 260, std::nullopt, std::nullopt, true, false, true, false, true},
};

TEST(AppConfiguration, HoldsExactlyMainThenSplash)
{
    AppContext context = build_default();
    ASSERT_EQ(context.config.windows.size(), 2u);
    EXPECT_EQ(context.config.windows[0].label, "main");
    EXPECT_EQ(context.config.windows[1].label, "splash");
    // "logbrowser" is named by a capability but has no entry among the configured windows, so the
    // lookup must give null.
    EXPECT_EQ(context.config.window("logbrowser"), nullptr);
    // Comparing addresses shows that window() points into the windows vector instead of at a copy,
    // so the pointer lives no longer than the configuration.
    EXPECT_EQ(context.config.window("main"), &context.config.windows[0]);
}

TEST(AppConfiguration, WindowTableValues)
{
    AppContext context = build_default();
    for (const WindowExpectation& expected : kWindows) {
        SCOPED_TRACE(expected.label);
        const WindowConfig* window = context.config.window(expected.label);
        // Stops this test before the dereferences below when a label is missing.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->url, expected.url);
        EXPECT_EQ(window->title, expected.title);
        EXPECT_EQ(window->width, expected.width);
        EXPECT_EQ(window->height, expected.height);
        // Two empty optionals compare equal, so the splash row demands that no minimum is set at
        // all, which differs from a minimum of 0.
        EXPECT_EQ(window->min_width, expected.min_width);
        EXPECT_EQ(window->min_height, expected.min_height);
        EXPECT_EQ(window->center, expected.center);
        EXPECT_EQ(window->resizable, expected.resizable);
        EXPECT_EQ(window->visible, expected.visible);
        EXPECT_EQ(window->decorations, expected.decorations);
        EXPECT_EQ(window->always_on_top, expected.always_on_top);
        // Shared by both windows.
        EXPECT_TRUE(window->focus);
        EXPECT_TRUE(window->shadow);
        EXPECT_TRUE(window->maximizable);
        EXPECT_TRUE(window->minimizable);
        EXPECT_TRUE(window->closable);
        EXPECT_FALSE(window->skip_taskbar);
        EXPECT_FALSE(window->fullscreen);
        EXPECT_FALSE(window->maximized);
        EXPECT_FALSE(window->transparent);
        EXPECT_FALSE(window->use_https_scheme);
        EXPECT_FALSE(window->incognito);
        EXPECT_FALSE(window->zoom_hotkeys_enabled);
        EXPECT_TRUE(window->drag_drop_enabled);
        EXPECT_FALSE(window->devtools);
    }
}

TEST(AppConfiguration, ProductBuildAndUpdaterSections)
{
    AppContext context = build_default();
    const AppConfiguration& config = context.config;
    EXPECT_EQ(config.product_name, "Vostral");
    EXPECT_EQ(config.version, "1.12.2");
    EXPECT_EQ(config.identifier, "k-tarn.vostral");
    EXPECT_FALSE(config.security.csp.has_value());
    EXPECT_FALSE(config.security.asset_protocol_enabled);
    EXPECT_FALSE(config.tray_icon);
    EXPECT_FALSE(config.global_api);
    EXPECT_EQ(config.dev_url.text, "http://localhost:3000/");
    EXPECT_EQ(config.dev_url.scheme, "http");
    EXPECT_EQ(config.dev_url.host, "localhost");
    EXPECT_EQ(config.dev_url.port, std::optional<std::uint16_t>(3000));
    EXPECT_EQ(config.frontend_dist, "../out");
    EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.icns",
                                                             "icons/icon.ico"}));
    // These expectations come from the default texts themselves, so changing the endpoint or key
    // needs no edit here; the check is that both pass through unaltered.
    BuiltInTexts texts = default_built_in_texts();
    ASSERT_EQ(config.updater.endpoints.size(), 1u);
    EXPECT_EQ(config.updater.endpoints[0].text, texts.updater_endpoint);
    EXPECT_EQ(config.updater.pubkey, texts.updater_pubkey);
    EXPECT_EQ(context.bundle_type, texts.bundle_type);
}

TEST(AppConfiguration, BuiltInTextsAndPackageInfo)
{
    BuiltInTexts texts = default_built_in_texts();
    EXPECT_EQ(texts.version, "1.12.2");
    EXPECT_EQ(texts.dev_url, "http://localhost:3000/");
    EXPECT_FALSE(texts.updater_endpoint.empty());
    EXPECT_FALSE(texts.updater_pubkey.empty());

    AppContext context = build_default();
    EXPECT_EQ(context.package.name, "Vostral");
    EXPECT_EQ(context.package.version, (core::SemVer{1, 12, 2, "", ""}));
    EXPECT_EQ(context.package.version.to_string(), "1.12.2");
    EXPECT_EQ(context.package.authors, "k-tarn");
    EXPECT_EQ(context.package.description, "A desktop client for self-hosted chat servers");
    EXPECT_EQ(context.package.crate_name, "app");
    EXPECT_EQ(context.assets, nullptr);
    // build_permission_data leaves the table empty when an identifier does not resolve, so this
    // catches a broken permission set from the configuration side.
    EXPECT_FALSE(context.permissions.table.empty());
    EXPECT_EQ(context.permissions.manifests.size(), 14u);
}

TEST(AppConfiguration, DefaultIconIs32By32Rgba)
{
    Icon icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 * 32 pixels at 4 bytes each give 4096.
    EXPECT_EQ(icon.rgba.size(), 4096u);
    EXPECT_EQ(icon.rgba, default_window_icon().rgba);
    EXPECT_EQ(build_default().default_icon.rgba.size(), 4096u);
}

// The corrupt member is a plain function pointer, so the lambdas that fill it must not capture
// anything.
struct MalformedCase {
    const char* name;
    void (*corrupt)(BuiltInTexts&);
    const char* expected_prefix;
};

TEST(AppConfiguration, MalformedBuiltInTextIsFatal)
{
    // Each row breaks one rule: "1.12" lacks its third number, port 70000 exceeds 65535, and
    // "abcde" leaves one character after a group of four, whose 6 bits cannot fill a byte.
    const std::vector<MalformedCase> cases = {
        {"version", [](BuiltInTexts& t) { t.version = "1.12"; }, "malformed package version: "},
        {"version leading zero", [](BuiltInTexts& t) { t.version = "01.12.2"; }, "malformed package version: "},
        {"dev url", [](BuiltInTexts& t) { t.dev_url = "localhost:3000"; }, "malformed development URL: "},
        {"dev url blank", [](BuiltInTexts& t) { t.dev_url = "http://local host/"; }, "malformed development URL: "},
        {"endpoint", [](BuiltInTexts& t) { t.updater_endpoint = "not a url"; }, "malformed updater endpoint: "},
        {"endpoint port", [](BuiltInTexts& t) { t.updater_endpoint = "https://a:70000/"; },
         "malformed updater endpoint: "},
        {"empty pubkey", [](BuiltInTexts& t) { t.updater_pubkey = ""; }, "malformed updater public key: "},
        {"pubkey alphabet", [](BuiltInTexts& t) { t.updater_pubkey = "abc*"; }, "malformed updater public key: "},
        {"pubkey length", [](BuiltInTexts& t) { t.updater_pubkey = "abcde"; }, "malformed updater public key: "},
    };
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Copied anew for each case, so that an earlier corruption cannot cause the error expected
        // from a later one.
        BuiltInTexts texts = default_built_in_texts();
        test.corrupt(texts);
        auto context = build_app_context(nullptr, texts);
        ASSERT_TRUE(context.is_error());
        // The prefix tells which text was rejected; the detail after it is left open.
        EXPECT_TRUE(context.error().text.starts_with(test.expected_prefix)) << context.error().text;
    }
}

TEST(AppConfiguration, AcceptsPaddedAndUnpaddedBase64Keys)
{
    // Padding may be complete or absent. The unused low bits of the last character must be zero:
    // "YWI" carries 18 bits, 16 for two bytes and 2 spare zeros.
    for (const char* key : {"YWJj", "YWI=", "YWI", "YQ==", "YQ"}) {
        SCOPED_TRACE(key);
        BuiltInTexts texts = default_built_in_texts();
        texts.updater_pubkey = key;
        EXPECT_TRUE(build_app_context(nullptr, texts).has_value());
    }
    // "YR==" and "YWJ" have spare bits that are not zero, "Y===" holds a single data character,
    // "YQ=" is only partly padded, "YW=I" has data after padding, and "YW I" contains a blank.
    for (const char* key : {"YR==", "YWJ", "Y===", "YQ=", "YW=I", "YW I"}) {
        SCOPED_TRACE(key);
        BuiltInTexts texts = default_built_in_texts();
        texts.updater_pubkey = key;
        EXPECT_TRUE(build_app_context(nullptr, texts).is_error());
    }
}

} // namespace
} // namespace vostral::app
