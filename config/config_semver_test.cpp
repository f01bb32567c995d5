#include "config/config_semver.h"

#include <gtest/gtest.h>

#include <vector>

namespace vostral::config {
namespace {

struct ValidCase {
    const char* text;
    SemVer expected;
};

TEST(SemVer, ParsesValidVersions)
{
    const std::vector<ValidCase> cases = {
        {"1.12.2", {1, 12, 2, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
        {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
        {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
        {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
        {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
        {"1.0.0-alpha+001", {1, 0, 0, "alpha", "001"}},
        {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
        {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, "", "21AF26D3----117B344092BD"}},
        {"1.0.0-0A.is.legal", {1, 0, 0, "0A.is.legal", ""}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    for (const ValidCase& test : cases) {
        SCOPED_TRACE(test.text);
        auto version = SemVer::parse(test.text);
        ASSERT_TRUE(version.has_value()) << version.error().text;
        EXPECT_EQ(version.value(), test.expected);
        EXPECT_EQ(version.value().to_string(), test.text);
    }
}

TEST(SemVer, RejectsInvalidVersions)
{
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-alpha..1",
          "1.2.3-alpha.", "1.2.3+build..1", "1.2.3-alpha_beta", "1.2.3+build!", "a.b.c", " 1.2.3", "1.2.3 ",
          "-1.2.3", "1.2.-3", "+1.2.3", "1..3", "1.2.3-+x", "18446744073709551616.0.0", "v1.2.3"}) {
        SCOPED_TRACE(text);
        auto version = SemVer::parse(text);
        ASSERT_TRUE(version.is_error());
        EXPECT_TRUE(version.error().text.starts_with("malformed version `")) << version.error().text;
    }
}

TEST(SemVer, ToStringJoinsTheParts)
{
    EXPECT_EQ((SemVer{1, 2, 3, "", ""}).to_string(), "1.2.3");
    EXPECT_EQ((SemVer{1, 2, 3, "rc.1", ""}).to_string(), "1.2.3-rc.1");
    EXPECT_EQ((SemVer{1, 2, 3, "", "b7"}).to_string(), "1.2.3+b7");
    EXPECT_EQ((SemVer{1, 2, 3, "rc.1", "b7"}).to_string(), "1.2.3-rc.1+b7");
}

} // namespace
} // namespace vostral::config
