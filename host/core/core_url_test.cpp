#include "core/core_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vostral::core {
namespace {

struct UrlCase {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<std::uint16_t> port;
    const char* path;
    const char* query;
};

TEST(ParseUrl, AcceptsAbsoluteUrls)
{
    const std::vector<UrlCase> cases = {
        {"http://localhost:3000/", "http", "localhost", 3000, "/", ""},
        {"https://updates.example.org/latest.json", "https", "updates.example.org", std::nullopt, "/latest.json", ""},
        {"HTTPS://Example.org", "https", "Example.org", std::nullopt, "/", ""},
        {"http://[::1]:8080/a/b?x=1&y=2", "http", "[::1]", 8080, "/a/b", "x=1&y=2"},
        {"http://host:0/#frag", "http", "host", 0, "/", ""},
        {"http://host:65535?q", "http", "host", 65535, "/", "q"},
        {"git+ssh://host/repo", "git+ssh", "host", std::nullopt, "/repo", ""},
    };
    for (const UrlCase& test : cases) {
        SCOPED_TRACE(test.text);
        auto url = parse_url(test.text);
        ASSERT_TRUE(url.has_value()) << url.error().text;
        EXPECT_EQ(url.value().text, test.text);
        EXPECT_EQ(url.value().scheme, test.scheme);
        EXPECT_EQ(url.value().host, test.host);
        EXPECT_EQ(url.value().port, test.port);
        EXPECT_EQ(url.value().path, test.path);
        EXPECT_EQ(url.value().query, test.query);
    }
}

TEST(ParseUrl, RejectsMalformedUrls)
{
    for (const char* text : {"", "localhost:3000", "/index.html", "http:/host/", "http://", "http:///path",
                             "1http://host/", "ht tp://host/", "http://host /", "http://ho\tst/", "http://host:/",
                             "http://host:65536/", "http://host:12a/", "http://[::1/", "http://[zz]/",
                             "http://[::1]x/", "http://us@er/"}) {
        SCOPED_TRACE(text);
        auto url = parse_url(text);
        ASSERT_TRUE(url.is_error());
        EXPECT_TRUE(url.error().text.starts_with("malformed URL `")) << url.error().text;
    }
}

} // namespace
} // namespace vostral::core
