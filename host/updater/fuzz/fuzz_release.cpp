// The release feed's answer on arbitrary bytes. Properties:
//   - reading never crashes and a failure always has a text;
//   - a release that reads has a version that prints and reads back to itself, orders equal to
//     itself and consistently against other versions, and either yields an installer whose URL
//     parses or fails with the fallback-platforms text;
//   - an address without braces or percent signs is left alone by the placeholder substitution;
//   - the RFC 3339 check agrees with the reader about "pub_date".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/core_semver.h"
#include "core/core_url.h"
#include "updater/updater_feed.h"
#include "updater/updater_release.h"

using namespace vostral;
using namespace vostral::updater;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int sign(int value) { return (value > 0) - (value < 0); }

void check_order(const core::SemVer& a, const core::SemVer& b)
{
    const int forward = compare_versions(a, b);
    check(sign(forward) == -sign(compare_versions(b, a)));
    check((forward == 0) == (a == b));
    check(core::is_newer(a, b) == (forward > 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto release = parse_release(text);
    if (release.is_error()) {
        check(!release.error().text.empty());
    } else {
        const core::SemVer& version = release.value().version;
        auto again = core::SemVer::parse(version.to_string());
        check(again.has_value() && again.value() == version);
        check_order(version, version);
        for (const char* other : {"1.12.2", "1.12.2-rc.1", "1.12.2+b.1", "0.0.0", "99.0.0-alpha.1+x"})
            check_order(version, core::SemVer::parse(other).value());
        if (release.value().pub_date)
            check(is_rfc3339(*release.value().pub_date));

        for (const char* bundle_type : {"deb", ""}) {
            auto chosen = select_platform(release.value(), bundle_type);
            if (chosen.has_value())
                check(core::parse_url(chosen.value().url).has_value());
            else
                check(chosen.error().text.starts_with(" None of the fallback platforms `["));
        }
    }

    // The input as a version, too: its order must be consistent whenever it reads.
    auto version = core::SemVer::parse(text);
    if (version.has_value())
        check_order(version.value(), core::SemVer{1, 12, 2, "rc.1", "b"});

    const std::string substituted = substitute_endpoint(text, "1.12.2", "linux", "x86_64", "deb");
    if (text.find_first_of("{%") == std::string_view::npos)
        check(substituted == text);
    static_cast<void>(is_rfc3339(text));
    return 0;
}
