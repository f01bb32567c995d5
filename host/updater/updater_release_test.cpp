/*
 * Runs literal JSON bodies through the feed reader: parse_release turns a body into a Release or
 * an error, and select_platform then picks an installer from that Release. Bad bodies, dates and
 * selections are tables walked by one loop, where SCOPED_TRACE names the row that failed. Error
 * texts are compared in full unless a row asks for a prefix, so rewording a message breaks these
 * tests. The tests share nothing but the two constant error texts and can run in any order.
 */
#include "updater/updater_release.h"

#include <gtest/gtest.h>

#include <vector>

namespace vostral::updater {
namespace {

// The two literals join into one string, so the space before the first closing quote is part of
// the expected text.
constexpr const char* kNoneFoundDeb =
    " None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
    "`platforms` object";
// With no package kind the list holds a single key, without a trailing comma.
constexpr const char* kNoneFoundUnknown =
    " None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object";

// The Windows entry has no signature on purpose. Parsing must still succeed, because an incomplete
// entry for one platform must not block the others; passing it over is left to select_platform.
TEST(UpdaterRelease, ReadsThePlatformsForm)
{
    auto release = parse_release(R"({
        "version": "1.13.0",
        "notes": "Fixes",
        "pub_date": "2026-01-02T03:04:05Z",
        "platforms": {
            "linux-x86_64-deb": {"url": "https://example.org/v.deb", "signature": "c2ln"},
            "linux-x86_64": {"url": "https://example.org/v.zip", "signature": "c2lnMg"},
            "windows-x86_64": {"url": "https://example.org/v.exe"}
        }
    })");
    // ASSERT ends the test here, so value() below is not reached on a failure. The streamed text
    // is evaluated only when the check fails, so error() is not called on a success.
    ASSERT_TRUE(release.has_value()) << release.error().text;
    // The extra parentheses keep the commas inside the braces from being read as macro arguments.
    EXPECT_EQ(release.value().version, (core::SemVer{1, 13, 0, "", ""}));
    // An empty optional is unequal to any text, so this checks presence and content at once.
    EXPECT_EQ(release.value().notes, "Fixes");
    EXPECT_EQ(release.value().pub_date, "2026-01-02T03:04:05Z");
    EXPECT_FALSE(release.value().everywhere.has_value());
    ASSERT_EQ(release.value().platforms.size(), 3u);
    // at() throws for a missing key, so this also proves that the incomplete entry was kept rather
    // than left out.
    EXPECT_EQ(release.value().platforms.at("windows-x86_64").signature, std::nullopt);
}

// Without "platforms", the top-level URL and signature fill `everywhere`. The signature stays in
// the form the feed gave it; it is not decoded here.
TEST(UpdaterRelease, ReadsTheSinglePlatformForm)
{
    auto release = parse_release(R"({"version": "2.0.0", "url": "https://example.org/v", "signature": "c2ln"})");
    ASSERT_TRUE(release.has_value()) << release.error().text;
    ASSERT_TRUE(release.value().everywhere.has_value());
    EXPECT_EQ(release.value().everywhere->url, "https://example.org/v");
    EXPECT_EQ(release.value().everywhere->signature, "c2ln");
    EXPECT_EQ(release.value().notes, std::nullopt);
    EXPECT_EQ(release.value().pub_date, std::nullopt);
}

// A null "platforms" counts as absent, so the reader goes on to the single-platform form. A value
// of another wrong kind, such as the array in the table below, is an error instead.
TEST(UpdaterRelease, OptionalMembersMayBeNull)
{
    auto release = parse_release(
        R"({"version": "2.0.0", "notes": null, "pub_date": null, "platforms": null, "url": "https://e.org/v", "signature": "s"})");
    ASSERT_TRUE(release.has_value()) << release.error().text;
    EXPECT_TRUE(release.value().everywhere.has_value());
}

// One body that must be refused. `prefix` defaults to false so that rows with an exact text can
// leave it out.
struct FailureCase {
    const char* body;
    const char* text;  // exact, or a prefix when `prefix` is set
    bool prefix = false;
};

TEST(UpdaterRelease, RejectsBadBodies)
{
    // Where both the URL and the signature are missing, the URL's message wins. A wrong kind of
    // entry is named with its path, `platforms.linux-x86_64`, but a wrong member inside an entry
    // only by its own name, `url`. The prefix rows are those whose text goes on with detail from
    // the version, URL or JSON parser.
    const std::vector<FailureCase> cases = {
        {R"({"version": "2.0.0", "signature": "s"})", "the `url` field was not set on the updater response"},
        {R"({"version": "2.0.0", "url": null, "signature": "s"})", "the `url` field was not set on the updater response"},
        {R"({"version": "2.0.0", "url": "https://e.org/v"})", "the `signature` field was not set on the updater response"},
        {R"({"version": "2.0.0"})", "the `url` field was not set on the updater response"},
        {R"({"url": "https://e.org/v", "signature": "s"})", "missing field `version`"},
        {R"({"version": 2, "url": "https://e.org/v", "signature": "s"})",
         "invalid type for `version`: expected a string, found number"},
        {R"({"version": "2.0", "url": "https://e.org/v", "signature": "s"})", "malformed version `2.0`", true},
        {R"({"version": "v2.0.0", "url": "https://e.org/v", "signature": "s"})", "malformed version `v2.0.0`", true},
        {R"({"version": "2.0.0", "pub_date": "2026-01-02", "url": "https://e.org/v", "signature": "s"})",
         "invalid value for `pub_date`: 2026-01-02"},
        {R"({"version": "2.0.0", "pub_date": "yesterday", "url": "https://e.org/v", "signature": "s"})",
         "invalid value for `pub_date`: yesterday"},
        {R"({"version": "2.0.0", "pub_date": 5, "url": "https://e.org/v", "signature": "s"})",
         "invalid type for `pub_date`: expected a string, found number"},
        {R"({"version": "2.0.0", "notes": ["a"], "url": "https://e.org/v", "signature": "s"})",
         "invalid type for `notes`: expected a string, found array"},
        {R"({"version": "2.0.0", "platforms": []})", "invalid type for `platforms`: expected an object, found array"},
        {R"({"version": "2.0.0", "platforms": {"linux-x86_64": "https://e.org/v"}})",
         "invalid type for `platforms.linux-x86_64`: expected an object, found string"},
        {R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": 1, "signature": "s"}}})",
         "invalid type for `url`: expected a string, found number"},
        {R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": "not a url", "signature": "s"}}})",
         "malformed URL `not a url`", true},
        {R"({"version": "2.0.0", "url": "/relative", "signature": "s"})", "malformed URL `/relative`", true},
        {R"([1, 2])", "invalid type for `the updater response`: expected an object, found array"},
        {"", "[json.exception.parse_error.101]", true},
        {"{\"version\": ", "[json.exception.parse_error.101]", true},
        {"<html>502</html>", "[json.exception.parse_error.101]", true},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.body);
        auto release = parse_release(test.body);
        // An accepted body ends the whole test, since there is no error text to compare. A wrong
        // text further down only marks the row as failed and lets the loop go on.
        ASSERT_TRUE(release.is_error());
        if (test.prefix)
            EXPECT_TRUE(release.error().text.starts_with(test.text)) << release.error().text;
        else
            EXPECT_EQ(release.error().text, test.text);
    }
}

TEST(UpdaterRelease, Rfc3339Dates)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The first ten rows are valid and the rest are not. 2000 divides by 400 and so has a 29
    // February, while 1900 divides by 100 but not by 400 and has none. Second 60 is accepted for
    // leap seconds and 61 is refused. A decimal point needs at least one digit after it, and
    // offsets stop at 23:59 and need their colon.
    const std::vector<Case> cases = {
        {"2026-01-02T03:04:05Z", true},
        {"2026-01-02t03:04:05z", true},
        {"2026-01-02T03:04:05.123Z", true},
        {"2026-01-02T03:04:05.123456789+02:00", true},
        {"2026-01-02T03:04:05-05:30", true},
        {"2024-02-29T00:00:00Z", true},
        {"2000-02-29T00:00:00Z", true},
        {"2016-12-31T23:59:60Z", true},
        {"0000-01-01T00:00:00Z", true},
        {"2026-01-02T23:59:59+23:59", true},
        {"2023-02-29T00:00:00Z", false},
        {"1900-02-29T00:00:00Z", false},
        {"2026-04-31T00:00:00Z", false},
        {"2026-13-01T00:00:00Z", false},
        {"2026-00-01T00:00:00Z", false},
        {"2026-01-00T00:00:00Z", false},
        {"2026-01-02T24:00:00Z", false},
        {"2026-01-02T03:60:00Z", false},
        {"2026-01-02T03:04:61Z", false},
        {"2026-01-02T03:04:05", false},
        {"2026-01-02T03:04:05.Z", false},
        {"2026-01-02T03:04:05+0200", false},
        {"2026-01-02T03:04:05+24:00", false},
        {"2026-01-02T03:04:05+02:60", false},
        {"2026-01-02 03:04:05Z", false},
        {"2026-1-02T03:04:05Z", false},
        {"26-01-02T03:04:05Z", false},
        {"2026-01-02T03:04:05ZZ", false},
        {"2026-01-02T03:04:05Z ", false},
        {"2026-01-02", false},
        {"", false},
    };
    // EXPECT does not stop the loop, so one run reports every row that is wrong.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(is_rfc3339(test.text), test.valid);
    }
}

// "unknown" is treated like an empty kind, so "linux-x86_64-unknown" is not a key. The order
// counts, because the first key with a complete entry wins.
TEST(UpdaterRelease, PlatformKeys)
{
    EXPECT_EQ(platform_keys("deb"), (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
    EXPECT_EQ(platform_keys(""), (std::vector<std::string>{"linux-x86_64"}));
    EXPECT_EQ(platform_keys("unknown"), (std::vector<std::string>{"linux-x86_64"}));
}

TEST(UpdaterRelease, SelectsThePlatform)
{
    // A row sets either `url` or `error` and leaves the other null; the loop branches on `url`.
    struct Case {
        const char* name;
        const char* body;
        const char* bundle_type;
        const char* url;    // expected choice, or nullptr
        const char* error;  // expected error otherwise
    };
    // In the first row the plain key comes first both in the text and in the map's sort order, so
    // getting the deb installer proves that platform_keys sets the order. An empty "platforms"
    // object, unlike a null one, still counts as the platforms form: it parses, and only the
    // selection fails.
    const std::vector<Case> cases = {
        {"the kind's own key first",
         R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://e.org/a","signature":"s"},
             "linux-x86_64-deb":{"url":"https://e.org/deb","signature":"s"}}})",
         "deb", "https://e.org/deb", nullptr},
        {"falls back to the plain key",
         R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://e.org/a","signature":"s"}}})", "deb",
         "https://e.org/a", nullptr},
        {"an entry without a signature is passed over",
         R"({"version":"2.0.0","platforms":{"linux-x86_64-deb":{"url":"https://e.org/deb"},
             "linux-x86_64":{"url":"https://e.org/a","signature":"s"}}})",
         "deb", "https://e.org/a", nullptr},
        {"no kind recorded skips the kind key",
         R"({"version":"2.0.0","platforms":{"linux-x86_64-deb":{"url":"https://e.org/deb","signature":"s"},
             "linux-x86_64":{"url":"https://e.org/a","signature":"s"}}})",
         "", "https://e.org/a", nullptr},
        {"single-platform form serves every platform",
         R"({"version":"2.0.0","url":"https://e.org/one","signature":"s"})", "deb", "https://e.org/one", nullptr},
        {"nothing for this platform",
         R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://e.org/w","signature":"s"}}})", "deb",
         nullptr, kNoneFoundDeb},
        {"nothing usable, no kind",
         R"({"version":"2.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "", nullptr, kNoneFoundUnknown},
        {"empty platforms", R"({"version":"2.0.0","platforms":{}})", "deb", nullptr, kNoneFoundDeb},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto release = parse_release(test.body);
        // Parsing must succeed in the failing rows too, because the error under test has to come
        // from select_platform.
        ASSERT_TRUE(release.has_value()) << release.error().text;
        auto chosen = select_platform(release.value(), test.bundle_type);
        if (test.url) {
            ASSERT_TRUE(chosen.has_value()) << chosen.error().text;
            EXPECT_EQ(chosen.value().url, test.url);
            // Every entry that can be chosen in the table carries the signature "s", so one
            // literal serves all rows.
            EXPECT_EQ(chosen.value().signature, "s");
        } else {
            ASSERT_TRUE(chosen.is_error());
            EXPECT_EQ(chosen.error().text, test.error);
        }
    }
}

} // namespace
} // namespace vostral::updater
