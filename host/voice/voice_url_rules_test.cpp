/*
 * Checks the address rule by running a table of literal URLs through is_secure_or_local_url and
 * comparing each verdict with the expected one. Rows share no state, so their order is free and a
 * new case needs only a new row. is_local_or_private_host is not called directly here.
 */
#include "voice/voice_url_rules.h"

#include <gtest/gtest.h>

namespace vostral::voice {
namespace {

struct UrlCase {
    // Must be non-null and NUL-terminated: it converts to a string_view by length scan, so a row
    // cannot hold an embedded NUL.
    const char* url;
    bool allowed;
};

TEST(VoiceUrlRules, SecureAnywherePlainOnlyToThisMachineOrAPrivateNetwork)
{
    const UrlCase cases[] = {
        {"wss://media.example.org", true},
        {"https://media.example.org:7443/rtc?x=1", true},
        {"wss://[2001:db8::1]:443", true},
        {"ws://127.0.0.1:7880", true},
        {"ws://localhost:7880", true},
        {"ws://LocalHost:7880", true},
        {"http://media.localhost", true},
        {"ws://[::1]:7880", true},
        {"ws://10.1.2.3", true},
        {"ws://172.16.0.1", true},
        {"ws://172.31.255.255", true},
        {"ws://192.168.1.20:7880/", true},
        {"ws://172.32.0.1", false},
        {"ws://172.15.0.1", false},
        {"ws://192.169.1.1", false},
        {"ws://8.8.8.8", false},
        {"ws://media.example.org", false},
        {"http://media.example.org", false},
        {"ws://localhost.example.org", false},
        {"ftp://media.example.org", false},
        {"WSS://media.example.org", false},
        {"wss://", false},
        {"wss:///path", false},
        {"ws://", false},
        {"", false},
        {"media.example.org", false},
        // Forms a URL parser would rewrite into another host are refused outright.
        {"ws://010.0.0.1", false},
        {"ws://127.0.0.1.", false},
        {"ws://2130706433", false},
        {"ws://0x7f.0.0.1", false},
        {"ws://127.0.0.%31", false},
        {"ws://127.0.0.1\\@evil.example.org", false},
        {"ws://user@127.0.0.1", false},
        {"ws://127.0.0.1@evil.example.org", false},
        {"ws://127.0.0.1 .evil.example.org", false},
        {"wss://media.example.org\n", false},
        {"ws://127.0.0.1:99999", false},
        {"ws://127.0.0.1:7a", false},
        {"ws://256.0.0.1", false},
        {"ws://[::2]", false},
    };
    for (const UrlCase& test : cases) {
        // Names the URL in a failure message, since every row fails at the same source line.
        SCOPED_TRACE(test.url);
        // EXPECT rather than ASSERT, so one wrong verdict does not hide the rows after it.
        EXPECT_EQ(is_secure_or_local_url(test.url), test.allowed);
    }
}

} // namespace
} // namespace vostral::voice
