#include "core/core_semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostral::core {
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

SemVer version_of(const char* text)
{
    auto version = SemVer::parse(text);
    EXPECT_TRUE(version.has_value()) << text;
    return version.has_value() ? version.release_value() : SemVer{};
}

struct OrderCase {
    const char* lower;
    const char* higher;
};

TEST(SemVer, ComparesByPrecedence)
{
    const std::vector<OrderCase> cases = {
        // Numeric fields compare as numbers, not as text.
        {"1.0.0", "2.0.0"},
        {"2.0.0", "2.1.0"},
        {"2.1.0", "2.1.1"},
        {"1.9.0", "1.10.0"},
        {"1.12.2", "1.12.10"},
        {"0.99.99", "1.0.0"},
        {"18446744073709551614.0.0", "18446744073709551615.0.0"},
        // A pre-release ranks below its release; the ladder from the SemVer text.
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta", "1.0.0-beta.2"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.12.2-rc.1", "1.12.2"},
        {"1.12.1", "1.12.2-rc.1"},
        // Numeric identifiers below alphanumeric ones; alphanumeric ones by ASCII.
        {"1.0.0-999", "1.0.0-a"},
        {"1.0.0-Z", "1.0.0-a"},
        {"1.0.0-a.b", "1.0.0-a-b"},
        {"1.0.0-1a", "1.0.0-a"},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
        // Build metadata only breaks ties: none is lowest, then pre-release rules.
        {"1.0.0", "1.0.0+build"},
        {"1.0.0+1", "1.0.0+2"},
        {"1.0.0+2", "1.0.0+10"},
        {"1.0.0+9", "1.0.0+a"},
        {"1.0.0+a", "1.0.0+a.1"},
        {"1.0.0+a.1", "1.0.0+b"},
        {"1.0.0+1", "1.0.0+01"},
        {"1.0.0+01", "1.0.0+2"},
        {"1.0.0-rc.1+zzz", "1.0.0"},
        {"1.0.0-rc.1", "1.0.0-rc.1+b"},
        {"1.0.0+zzz", "1.0.1"},
    };
    for (const OrderCase& test : cases) {
        SCOPED_TRACE(std::string(test.lower) + " < " + test.higher);
        const SemVer lower = version_of(test.lower);
        const SemVer higher = version_of(test.higher);
        EXPECT_LT(compare_versions(lower, higher), 0);
        EXPECT_GT(compare_versions(higher, lower), 0);
        EXPECT_TRUE(lower < higher);
        EXPECT_TRUE(higher > lower);
        EXPECT_TRUE(is_newer(higher, lower));
        EXPECT_FALSE(is_newer(lower, higher));
    }
}

TEST(SemVer, EqualVersionsCompareEqualAndAreNotNewer)
{
    for (const char* text : {"0.0.0", "1.12.2", "1.0.0-rc.1", "1.0.0+b7", "1.0.0-alpha.1+001", "1.0.0+0001"}) {
        SCOPED_TRACE(text);
        const SemVer a = version_of(text);
        const SemVer b = version_of(text);
        EXPECT_EQ(compare_versions(a, b), 0);
        EXPECT_TRUE((a <=> b) == 0);
        EXPECT_FALSE(is_newer(a, b));
    }
}

TEST(SemVer, OrderIsTransitiveAcrossAMixedList)
{
    const std::vector<const char*> ascending = {"0.1.0-0", "0.1.0-alpha", "0.1.0", "0.1.0+0", "0.1.0+a",
                                                "1.0.0-0.0", "1.0.0-0.a", "1.0.0-1", "1.0.0", "1.0.0+1",
                                                "1.0.0+1.1", "1.0.1"};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
            const int order = compare_versions(version_of(ascending[i]), version_of(ascending[j]));
            EXPECT_EQ(order < 0, i < j);
            EXPECT_EQ(order == 0, i == j);
        }
    }
}

} // namespace
} // namespace vostral::core
