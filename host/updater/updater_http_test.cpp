#include "updater/updater_http.h"

#include <gtest/gtest.h>

#include <vector>

#include "updater/updater_http_curl.h"

namespace vostral::updater {
namespace {

TEST(UpdaterHttp, StandardReasonPhrases)
{
    struct Case {
        int status;
        const char* phrase;
    };
    const std::vector<Case> cases = {
        {200, "OK"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {410, "Gone"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {299, ""},
        {599, ""},
        {0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        EXPECT_EQ(standard_reason_phrase(test.status), test.phrase);
    }
}

TEST(UpdaterHttp, ParsesStatusLines)
{
    struct Case {
        const char* line;
        bool is_status;
        int status;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\n", true, 200, "OK"},
        {"HTTP/1.1 404 Not Found\r\n", true, 404, "Not Found"},
        {"HTTP/1.0 503 Service Unavailable\r\n", true, 503, "Service Unavailable"},
        {"HTTP/1.1 404 Gone Fishing\r\n", true, 404, "Gone Fishing"},
        {"HTTP/2 200 \r\n", true, 200, ""},
        {"HTTP/2 302\r\n", true, 302, ""},
        {"HTTP/3 404\r\n", true, 404, ""},
        {"HTTP/1.1 200", true, 200, ""},
        {"Content-Type: text/plain\r\n", false, 0, ""},
        {"\r\n", false, 0, ""},
        {"HTTP/1.1\r\n", false, 0, ""},
        {"HTTP/1.1 20\r\n", false, 0, ""},
        {"HTTP/1.1 2000 OK\r\n", false, 0, ""},
        {"HTTP/1.1 abc OK\r\n", false, 0, ""},
        {"http/1.1 200 OK\r\n", false, 0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        auto line = parse_status_line(test.line);
        ASSERT_EQ(line.has_value(), test.is_status);
        if (line) {
            EXPECT_EQ(line->status, test.status);
            EXPECT_EQ(line->reason, test.reason);
        }
    }
}

TEST(UpdaterHttp, UserAgentNamesComponentAndVersion)
{
    EXPECT_EQ(updater_user_agent(core::SemVer{1, 12, 2, "", ""}), "vostral-updater/1.12.2");
    EXPECT_EQ(updater_user_agent(core::SemVer{2, 0, 0, "rc.1", ""}), "vostral-updater/2.0.0-rc.1");
}

// Refused before any connection is made, so this needs no network.
TEST(UpdaterHttpCurl, RefusesEveryProtocolButHttps)
{
    CurlHttpClient client;
    for (const char* url : {"http://127.0.0.1:9/latest.json", "ftp://127.0.0.1:9/latest.json",
                            "file:///etc/hostname"}) {
        SCOPED_TRACE(url);
        auto response = client.get(url, {{"Accept", "application/json"}});
        ASSERT_TRUE(response.is_error());
        EXPECT_TRUE(response.error().text.starts_with("Unsupported protocol")) << response.error().text;
    }
}

} // namespace
} // namespace vostral::updater
