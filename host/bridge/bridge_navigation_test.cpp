#include "bridge/bridge_navigation.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vostral::bridge {
namespace {

struct NavigationCase {
    const char* name;
    const char* uri;
    NavigationVerdict at_start;
    NavigationVerdict at_response;
};

void PrintTo(const NavigationCase& c, std::ostream* out) { *out << c.uri; }

constexpr auto allow = NavigationVerdict::allow;
constexpr auto refuse = NavigationVerdict::refuse;
constexpr auto outside = NavigationVerdict::open_outside;

class TopFrameNavigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(TopFrameNavigation, StaysOnTheLocalOrigin)
{
    EXPECT_EQ(navigation_start_verdict(GetParam().uri), GetParam().at_start);
    EXPECT_EQ(top_frame_response_verdict(GetParam().uri), GetParam().at_response);
}

// A navigation that starts is checked again at its response only when it has one; so every
// address either stops at the start or meets the response check, and only the local origin
// passes both.
INSTANTIATE_TEST_SUITE_P(
    Table, TopFrameNavigation,
    ::testing::Values(
        NavigationCase{"local_root", "vostral://localhost/", allow, allow},
        NavigationCase{"local_page", "vostral://localhost/user/preview?x=1#y", allow, allow},
        NavigationCase{"local_bare", "vostral://localhost", allow, allow},
        NavigationCase{"local_lookalike_host", "vostral://localhost.example/", refuse, refuse},
        NavigationCase{"local_with_port", "vostral://localhost:80/", refuse, refuse},
        NavigationCase{"local_scheme_other_host", "vostral://other/", refuse, refuse},
        NavigationCase{"about_blank", "about:blank", refuse, refuse},
        NavigationCase{"about_blank_upper", "ABOUT:blank", refuse, refuse},
        NavigationCase{"about_srcdoc", "about:srcdoc", refuse, refuse},
        NavigationCase{"javascript", "javascript:'replaced'", refuse, refuse},
        NavigationCase{"data", "data:text/html,x", allow, refuse},
        NavigationCase{"blob", "blob:vostral://localhost/0f6e3c1a", allow, refuse},
        NavigationCase{"file", "file:///etc/hostname", refuse, refuse},
        NavigationCase{"http", "http://example.com/", allow, outside},
        NavigationCase{"https", "https://example.com/page", allow, outside},
        NavigationCase{"https_upper", "HTTPS://example.com/", allow, outside},
        NavigationCase{"mailto", "mailto:someone@example.com", refuse, refuse},
        NavigationCase{"unknown_scheme", "x-custom:thing", refuse, refuse},
        NavigationCase{"no_scheme", "/relative/path", refuse, refuse},
        NavigationCase{"empty", "", refuse, refuse}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vostral::bridge
