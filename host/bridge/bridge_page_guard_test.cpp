/*
 * Checks the two page guards by feeding them document addresses and time points directly, with no
 * web view or running clock involved.
 */
#include "bridge/bridge_page_guard.h"

#include <gtest/gtest.h>

namespace vostral::bridge {
namespace {

TEST(CaptureGate, GrantsOnlyWhileEveryDocumentOfThePageIsLocal)
{
    CaptureGate gate;
    EXPECT_FALSE(gate.allows_capture()) << "no page yet";
    gate.top_document("vostral://localhost/");
    EXPECT_TRUE(gate.allows_capture());
    gate.frame_document("vostral://localhost/frame.html");
    EXPECT_TRUE(gate.allows_capture()) << "a frame of the local origin";

    // Addresses that must not count as the local origin, among them a blob address that merely
    // contains it and a host that merely begins with its name.
    for (const char* foreign : {"http://127.0.0.2:8080/", "https://example.com/", "data:text/html,x",
                                "blob:vostral://localhost/0b7c", "vostral://localhost.evil/", "about:blank"}) {
        CaptureGate page;
        page.top_document("vostral://localhost/");
        page.frame_document(foreign);
        EXPECT_FALSE(page.allows_capture()) << foreign;
        page.frame_document("vostral://localhost/");
        EXPECT_FALSE(page.allows_capture()) << "a later local frame does not undo " << foreign;
        page.top_document("vostral://localhost/");
        EXPECT_TRUE(page.allows_capture()) << "the next page starts afresh after " << foreign;
    }

    gate.top_document("https://example.com/");
    EXPECT_FALSE(gate.allows_capture()) << "a top document of another origin";
}

TEST(ReloadBudget, AllowsAFewReloadsWithinAPeriod)
{
    using namespace std::chrono_literals;
    ReloadBudget budget(3, 60s);
    // Times are computed from one fixed point, so the test never waits.
    ReloadBudget::Clock::time_point start{};
    EXPECT_TRUE(budget.take(start));
    EXPECT_TRUE(budget.take(start + 10s));
    EXPECT_TRUE(budget.take(start + 20s));
    EXPECT_FALSE(budget.take(start + 30s)) << "a fourth within the minute";
    EXPECT_FALSE(budget.take(start + 59s));
    // Exactly 60s after the first counts as outside the period. The refusals at 30s and 59s were
    // not counted, or this would fail; 10s, 20s and 60s now fill the budget, so 61s is refused.
    EXPECT_TRUE(budget.take(start + 60s)) << "the first has left the period";
    EXPECT_FALSE(budget.take(start + 61s));
    EXPECT_TRUE(budget.take(start + 200s));
}

} // namespace
} // namespace vostral::bridge
