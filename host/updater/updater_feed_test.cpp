/*
 * Tests the feed check and the download against a scripted client, so no network is needed. Each
 * case scripts answers by address, runs substitute_endpoint, fetch_release, check_feed or
 * download, and compares the result or the exact error text. The client also records the requests
 * it gets, which lets tests prove that an endpoint was not asked or that the right headers were
 * sent. Error texts are spelled out here instead of using the constants, so a changed wording
 * fails a test.
 */
#include "updater/updater_feed.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vostral::updater {
namespace {

// The running version in the tests that need one. It has neither pre-release nor build part, which
// the version lists below rely on.
const core::SemVer kCurrent{1, 12, 2, "", ""};

// Answers each URL from a script; an unscripted URL is a failed request. Records every request.
class ScriptedClient final : public HttpClient {
public:
    struct Request {
        std::string url;
        HttpHeaders headers;
    };

    // Scripting the same address again replaces its earlier answer. The reason stays empty unless
    // given, since it matters just to download's error text.
    void answer(const std::string& url, int status, std::string body, std::string reason = "")
    {
        m_answers[url] = HttpResponse{status, std::move(reason), std::move(body)};
    }
    void fail(const std::string& url, std::string text) { m_failures[url] = std::move(text); }

    ErrorOr<HttpResponse> get(const std::string& url, const HttpHeaders& headers) override
    {
        // Recorded before the outcome is looked up, so failed requests count too.
        requests.push_back({url, headers});
        // A scripted failure wins over an answer for the same address.
        if (auto failure = m_failures.find(url); failure != m_failures.end())
            return make_error(failure->second);
        // The answer is copied out, so the same address can be asked repeatedly.
        if (auto found = m_answers.find(url); found != m_answers.end())
            return found->second;
        return make_error("Could not resolve hostname: " + url);
    }

    std::vector<Request> requests;

private:
    std::map<std::string, HttpResponse> m_answers;
    std::map<std::string, std::string> m_failures;
};

// Parses the endpoints as the settings hold them. An address that does not parse marks the test as
// failed and is left out; EXPECT is used because ASSERT cannot return from a function with a
// result.
app::UpdaterSettings settings_for(const std::vector<std::string>& endpoints)
{
    app::UpdaterSettings settings;
    for (const std::string& text : endpoints) {
        auto url = core::parse_url(text);
        EXPECT_TRUE(url.has_value()) << text;
        if (url.has_value())
            settings.endpoints.push_back(url.release_value());
    }
    // check_feed and fetch_release do not read the key, so any text will do.
    settings.pubkey = "unused";
    return settings;
}

// The form without a "platforms" object: address and signature sit at the top level, so the same
// entry serves whatever the bundle type.
std::string single_platform(const std::string& version)
{
    return R"({"version":")" + version + R"(","url":"https://dl.example.org/v.deb","signature":"c2ln"})";
}

const std::string kFeedA = "https://a.example.org/latest.json";
const std::string kFeedB = "https://b.example.org/latest.json";

TEST(UpdaterFeed, SubstitutesPlaceholders)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Covers the plain form, the escaped form in upper, lower and mixed case, several placeholders
    // in one address and one repeated without a gap. Names in the wrong case, unknown names and
    // forms short of a closing brace must come back unchanged.
    const std::vector<Case> cases = {
        {"https://u.example.org/{{current_version}}/latest.json", "https://u.example.org/1.12.2/latest.json"},
        {"https://u.example.org/%7B%7Bcurrent_version%7D%7D/latest.json", "https://u.example.org/1.12.2/latest.json"},
        {"https://u.example.org/%7b%7bcurrent_version%7d%7d/latest.json", "https://u.example.org/1.12.2/latest.json"},
        {"https://u.example.org/%7B%7bcurrent_version%7d%7D", "https://u.example.org/1.12.2"},
        {"https://u.example.org/{{target}}/{{arch}}/{{bundle_type}}?v={{current_version}}",
         "https://u.example.org/linux/x86_64/deb?v=1.12.2"},
        {"https://u.example.org/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D-%7B%7Bbundle_type%7D%7D",
         "https://u.example.org/linux-x86_64-deb"},
        {"https://u.example.org/{{arch}}{{arch}}", "https://u.example.org/x86_64x86_64"},
        // Names are exact: only the escapes are case-insensitive.
        {"https://u.example.org/{{ARCH}}/%7B%7BARCH%7D%7D", "https://u.example.org/{{ARCH}}/%7B%7BARCH%7D%7D"},
        {"https://u.example.org/{{arch}/%7B%7Barch%7D", "https://u.example.org/{{arch}/%7B%7Barch%7D"},
        {"https://u.example.org/{{unknown}}", "https://u.example.org/{{unknown}}"},
        {"https://u.example.org/latest.json", "https://u.example.org/latest.json"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(substitute_endpoint(test.text, "1.12.2", "linux", "x86_64", "deb"), test.expected);
    }
    // Leaves out the last three arguments to pin the default: a missing bundle type reads
    // "unknown".
    EXPECT_EQ(substitute_endpoint("https://u.example.org/{{bundle_type}}", "1.0.0"), "https://u.example.org/unknown");
}

TEST(UpdaterFeed, BundleTypeNames)
{
    EXPECT_EQ(bundle_type_name("deb"), "deb");
    EXPECT_EQ(bundle_type_name(""), "unknown");
}

TEST(UpdaterFeed, NoContentMeansNoUpdateAndEndsTheCheck)
{
    ScriptedClient client;
    client.answer(kFeedA, 204, "");
    // The second endpoint offers a much higher version, so going on past the 204 would show up as
    // an update.
    client.answer(kFeedB, 200, single_platform("9.0.0"));
    auto update = check_feed(client, settings_for({kFeedA, kFeedB}), kCurrent, "deb");
    ASSERT_TRUE(update.has_value()) << update.error().text;
    EXPECT_FALSE(update.value().has_value());
    // A single request shows that the second endpoint was not asked.
    ASSERT_EQ(client.requests.size(), 1u);
}

TEST(UpdaterFeed, EqualOrLowerVersionsAreNoUpdate)
{
    // "1.12.2-rc.1" belongs here because a pre-release sorts before its own release.
    for (const char* version : {"1.12.2", "1.12.1", "1.0.0", "1.12.2-rc.1", "0.9.9"}) {
        SCOPED_TRACE(version);
        ScriptedClient client;
        client.answer(kFeedA, 200, single_platform(version));
        auto update = check_feed(client, settings_for({kFeedA}), kCurrent, "deb");
        ASSERT_TRUE(update.has_value()) << update.error().text;
        EXPECT_FALSE(update.value().has_value());
    }
}

TEST(UpdaterFeed, NewerVersionsAreUpdates)
{
    // "1.12.2+build.5" counts as newer than 1.12.2, so this ordering does look at build metadata,
    // which plain SemVer precedence ignores. "1.12.3-rc.1" is newer because its patch number is
    // already higher.
    for (const char* version : {"1.12.3", "1.13.0", "2.0.0", "1.12.2+build.5", "1.12.3-rc.1"}) {
        SCOPED_TRACE(version);
        ScriptedClient client;
        client.answer(kFeedA, 200, single_platform(version));
        auto update = check_feed(client, settings_for({kFeedA}), kCurrent, "deb");
        ASSERT_TRUE(update.has_value()) << update.error().text;
        ASSERT_TRUE(update.value().has_value());
        // The version must print exactly as the feed wrote it, including pre-release and build
        // parts.
        EXPECT_EQ(update.value()->release.version.to_string(), version);
        EXPECT_EQ(update.value()->installer.url, "https://dl.example.org/v.deb");
        EXPECT_EQ(update.value()->installer.signature, "c2ln");
    }
}

TEST(UpdaterFeed, FallsBackToThePlainPlatformKey)
{
    ScriptedClient client;
    // The feed lists just "linux-x86_64", while a "deb" build has the more specific key
    // "linux-x86_64-deb". The plain entry must be accepted in its place.
    client.answer(kFeedA, 200,
                  R"({"version":"1.13.0","platforms":{"linux-x86_64":{"url":"https://dl.example.org/v","signature":"s"}}})");
    auto update = check_feed(client, settings_for({kFeedA}), kCurrent, "deb");
    ASSERT_TRUE(update.has_value()) << update.error().text;
    ASSERT_TRUE(update.value().has_value());
    EXPECT_EQ(update.value()->installer.url, "https://dl.example.org/v");
}

TEST(UpdaterFeed, NewerReleaseWithoutThisPlatformFails)
{
    ScriptedClient client;
    client.answer(kFeedA, 200,
                  R"({"version":"1.13.0","platforms":{"windows-x86_64":{"url":"https://dl.example.org/v","signature":"s"}}})");
    auto update = check_feed(client, settings_for({kFeedA}), kCurrent, "deb");
    ASSERT_TRUE(update.is_error());
    // The leading space belongs to the expected text. The message names both keys, the one with
    // the bundle type first.
    EXPECT_EQ(update.error().text, " None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were "
                                   "found in the response `platforms` object");
}

TEST(UpdaterFeed, OlderReleaseWithoutThisPlatformIsNoUpdate)
{
    ScriptedClient client;
    // The same missing platform as in the test above, but with version 1.0.0. The version
    // comparison returns first, so the platform choice and its error are not reached.
    client.answer(kFeedA, 200,
                  R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://dl.example.org/v","signature":"s"}}})");
    auto update = check_feed(client, settings_for({kFeedA}), kCurrent, "deb");
    ASSERT_TRUE(update.has_value()) << update.error().text;
    EXPECT_FALSE(update.value().has_value());
}

TEST(UpdaterFeed, MissingUrlIsReported)
{
    ScriptedClient client;
    client.answer(kFeedA, 200, R"({"version":"1.13.0","signature":"s"})");
    auto update = check_feed(client, settings_for({kFeedA}), kCurrent, "deb");
    ASSERT_TRUE(update.is_error());
    // The body fails to read as a release, and with one endpoint that failure is the last one
    // noted, so its text comes through check_feed unchanged.
    EXPECT_EQ(update.error().text, "the `url` field was not set on the updater response");
}

// One run of the endpoint loop: the scripted outcomes in order and what fetch_release should make
// of them.
struct LoopCase {
    const char* name;
    // Per endpoint: status (0: the request fails with text "fail-<i>"), and the body.
    std::vector<std::pair<int, std::string>> script;
    // Compared as a prefix, so a case may give just the stable start of a longer message.
    const char* error;             // expected error, or nullptr
    // Defaults to nullptr so that failing cases can leave it out; it is read just when no error is
    // expected.
    const char* version = nullptr;  // expected release version otherwise
};

TEST(UpdaterFeed, EndpointLoop)
{
    const std::string good = single_platform("1.13.0");
    // Valid JSON without an address or signature, so the request succeeds and reading the release
    // fails.
    const std::string bad = R"({"version":"1.13.0"})";
    const char* bad_text = "the `url` field was not set on the updater response";
    // The mixed cases pin which failure survives. For a bad body then 503, the body's error is
    // kept because the status records nothing. For a bad body then a failed request, "fail-1"
    // replaces it. Any good release discards what was noted before it.
    const std::vector<LoopCase> cases = {
        {"one 500", {{500, "oops"}}, "Could not fetch a valid release JSON from the remote"},
        {"only bad statuses", {{500, ""}, {404, ""}, {302, ""}}, "Could not fetch a valid release JSON from the remote"},
        {"500 then good", {{500, ""}, {200, good}}, nullptr, "1.13.0"},
        {"request failure then good clears it", {{0, ""}, {200, good}}, nullptr, "1.13.0"},
        {"bad body then good clears it", {{200, bad}, {200, good}}, nullptr, "1.13.0"},
        {"request failure alone", {{0, ""}}, "fail-0"},
        {"request failure then 500 keeps the failure", {{0, ""}, {500, ""}}, "fail-0"},
        {"bad body as the latest failure", {{0, ""}, {200, bad}}, bad_text},
        {"bad body then 503", {{200, bad}, {503, ""}}, bad_text},
        {"bad body then request failure", {{200, bad}, {0, ""}}, "fail-1"},
        {"other 2xx statuses carry a release", {{201, good}}, nullptr, "1.13.0"},
        {"a 2xx body that is not JSON", {{200, "<html></html>"}}, "[json.exception.parse_error.101]"},
        {"first release wins", {{200, good}, {200, single_platform("9.0.0")}}, nullptr, "1.13.0"},
    };
    for (const LoopCase& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedClient client;
        std::vector<std::string> endpoints;
        for (std::size_t i = 0; i < test.script.size(); ++i) {
            // The index goes into both the address and the failure text, so "fail-1" shows that
            // the error came from the second endpoint.
            const std::string url = "https://feed" + std::to_string(i) + ".example.org/latest.json";
            endpoints.push_back(url);
            // Zero is a marker of this table and not an HTTP status.
            if (test.script[i].first == 0)
                client.fail(url, "fail-" + std::to_string(i));
            else
                client.answer(url, test.script[i].first, test.script[i].second);
        }
        auto release = fetch_release(client, settings_for(endpoints), kCurrent, "deb");
        if (test.error) {
            ASSERT_TRUE(release.is_error());
            // A prefix test because the JSON library's message goes on after its bracketed
            // identifier with details of the position.
            EXPECT_TRUE(release.error().text.starts_with(test.error)) << release.error().text;
        } else {
            ASSERT_TRUE(release.has_value()) << release.error().text;
            ASSERT_TRUE(release.value().has_value());
            EXPECT_EQ(release.value()->version.to_string(), test.version);
        }
    }
}

TEST(UpdaterFeed, RequestsCarryTheVersionAndHeaders)
{
    // The plain and the escaped placeholder must lead to the same request.
    for (const char* endpoint : {"https://u.example.org/{{current_version}}/latest.json",
                                 "https://u.example.org/%7B%7Bcurrent_version%7D%7D/latest.json"}) {
        SCOPED_TRACE(endpoint);
        ScriptedClient client;
        // Just the filled-in address is scripted. If the placeholder were sent as it stands, the
        // client would answer with its unresolved-host error and the check would fail.
        client.answer("https://u.example.org/1.12.2/latest.json", 204, "");
        auto update = check_feed(client, settings_for({endpoint}), kCurrent, "deb");
        ASSERT_TRUE(update.has_value()) << update.error().text;
        ASSERT_EQ(client.requests.size(), 1u);
        EXPECT_EQ(client.requests[0].url, "https://u.example.org/1.12.2/latest.json");
        // Compares the whole header collection, so an extra header fails the test as well as a
        // missing one.
        EXPECT_EQ(client.requests[0].headers,
                  (HttpHeaders{{"Accept", "application/json"}, {"User-Agent", "vostral-updater/1.12.2"}}));
    }
}

TEST(UpdaterFeed, BundleTypeInTheAddress)
{
    ScriptedClient client;
    // The empty bundle type passed below has to appear as "unknown" in the address.
    client.answer("https://u.example.org/linux/x86_64/unknown", 204, "");
    auto update = check_feed(client, settings_for({"https://u.example.org/{{target}}/{{arch}}/{{bundle_type}}"}),
                             kCurrent, "");
    ASSERT_TRUE(update.has_value()) << update.error().text;
    ASSERT_EQ(client.requests.size(), 1u);
    EXPECT_EQ(client.requests[0].url, "https://u.example.org/linux/x86_64/unknown");
}

TEST(UpdaterFeed, SettingsErrors)
{
    // Shared by both checks, so the final expectation covers the missing endpoints and the
    // insecure one together.
    ScriptedClient client;
    auto none = check_feed(client, settings_for({}), kCurrent, "deb");
    ASSERT_TRUE(none.is_error());
    EXPECT_EQ(none.error().text, "Updater does not have any endpoints set.");

    // The good endpoint comes first on purpose: the insecure one after it must stop the check
    // before the first is asked.
    auto insecure = check_feed(client, settings_for({kFeedA, "http://plain.example.org/latest.json"}), kCurrent, "deb");
    ASSERT_TRUE(insecure.is_error());
    EXPECT_EQ(insecure.error().text, "The configured updater endpoint must use a secure protocol like `https`.");
    EXPECT_TRUE(client.requests.empty());
}

TEST(UpdaterDownload, ReturnsTheBody)
{
    ScriptedClient client;
    // The explicit length keeps the NUL in the middle, where a plain C string would end. The 24
    // bytes are 8 for the first line, 13 for the name, the NUL, the 0x01 and the literal's own
    // closing NUL.
    client.answer("https://dl.example.org/v.deb", 200, std::string("!<arch>\ndebian-binary\0\x01", 24), "OK");
    auto body = download(client, "https://dl.example.org/v.deb", kCurrent);
    ASSERT_TRUE(body.has_value()) << body.error().text;
    EXPECT_EQ(body.value(), std::string("!<arch>\ndebian-binary\0\x01", 24));
    ASSERT_EQ(client.requests.size(), 1u);
    // The Accept value differs from the feed request's "application/json", while the user agent is
    // the same.
    EXPECT_EQ(client.requests[0].headers,
              (HttpHeaders{{"Accept", "application/octet-stream"}, {"User-Agent", "vostral-updater/1.12.2"}}));
}

TEST(UpdaterDownload, StatusFailures)
{
    struct Case {
        int status;
        const char* reason;
        const char* text;
    };
    // The reason is repeated as the server gave it, even an unusual one such as "Nope". The 599
    // case has none, so no space may remain before the closing backquote.
    const std::vector<Case> cases = {
        {404, "Not Found", "`Download request failed with status: 404 Not Found`"},
        {500, "Internal Server Error", "`Download request failed with status: 500 Internal Server Error`"},
        {403, "Nope", "`Download request failed with status: 403 Nope`"},
        {302, "Found", "`Download request failed with status: 302 Found`"},
        {599, "", "`Download request failed with status: 599`"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        ScriptedClient client;
        // The response has a body, but the expected error is built from the status and reason
        // alone.
        client.answer("https://dl.example.org/v", test.status, "body", test.reason);
        auto body = download(client, "https://dl.example.org/v", kCurrent);
        ASSERT_TRUE(body.is_error());
        EXPECT_EQ(body.error().text, test.text);
    }
}

TEST(UpdaterDownload, RequestFailureTextPassesThrough)
{
    ScriptedClient client;
    client.fail("https://dl.example.org/v", "SSL peer certificate or SSH remote key was not OK: bad");
    auto body = download(client, "https://dl.example.org/v", kCurrent);
    ASSERT_TRUE(body.is_error());
    // A request that got no response keeps the client's own text, without the "Download request
    // failed" wrapper used for bad statuses.
    EXPECT_EQ(body.error().text, "SSL peer certificate or SSH remote key was not OK: bad");
}

} // namespace
} // namespace vostral::updater
