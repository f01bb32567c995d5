// The packaged web client as the program ships it: the page keys the shell's routes rely on, and
// what the local origin answers for them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "assets/assets_serving.h"
#include "assets/assets_table.h"

namespace vostral::assets {
namespace {

std::string text_of(const std::vector<std::uint8_t>& body)
{
    return std::string(body.begin(), body.end());
}

TEST(WebClientTable, HoldsEveryPageUnderItsKey)
{
    const AssetTable table(web_client_table_data());
    for (const char* key : {"/index.html", "/splash.html", "/404.html", "/404/index.html", "/_not-found/index.html",
                            "/user/preview/index.html", "/favicon.ico", "/theme-boot.js"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(table.contains(key));
    }
}

// The microphone pipeline loads both; a build that packed the client without the module would
// only pass the microphone through.
TEST(WebClientTable, HoldsTheNoiseSuppressorsWorkletAndModule)
{
    const AssetTable table(web_client_table_data());
    EXPECT_TRUE(table.contains("/audio-worklet.js"));
    auto module = table.lookup("/wasm/audio-native.wasm");
    ASSERT_TRUE(module.has_value()) << "no /wasm/audio-native.wasm in the packed client";
    ASSERT_GE(module->size(), 8u);
    EXPECT_EQ(std::string(module->begin(), module->begin() + 4), std::string("\0asm", 4));
}

TEST(WebClientTable, TheThreeNotFoundKeysShareOneBody)
{
    const AssetTable table(web_client_table_data());
    const PackedEntry* page = table.find("/404.html");
    ASSERT_NE(page, nullptr);
    for (const char* key : {"/404/index.html", "/_not-found/index.html"}) {
        SCOPED_TRACE(key);
        const PackedEntry* other = table.find(key);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->body_offset, page->body_offset);
        EXPECT_EQ(other->body_size, page->body_size);
    }
    EXPECT_NE(text_of(*table.lookup("/404.html")), text_of(*table.lookup("/index.html")));
}

TEST(WebClientTable, ServesEachRouteFromTheKeyItsAttemptsReach)
{
    const AssetTable table(web_client_table_data());
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/user/preview", "/user/preview/index.html"},
        {"/user/preview/", "/user/preview/index.html"},
        {"/user/preview/index.html", "/user/preview/index.html"},
        {"/user/preview/other", "/index.html"},
        {"/404", "/404.html"},
        {"/404/index.html", "/404/index.html"},
        {"/_not-found", "/_not-found/index.html"},
        {"/splash", "/splash.html"},
        {"/no/such/route", "/index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        ServedAsset served = serve_asset(table, c.path);
        EXPECT_EQ(served.key, c.key);
        EXPECT_EQ(served.content_type, "text/html");
    }
    // The profile route's page is its own page, not the main page under another name.
    EXPECT_NE(text_of(serve_asset(table, "/user/preview/index.html").body), text_of(serve_asset(table, "/").body));
}

} // namespace
} // namespace vostral::assets
