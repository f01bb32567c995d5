/*
 * Finds a newer release by asking the configured endpoints in turn, and fetches the installer it
 * names. An endpoint's text first has its placeholders filled and is parsed again, then the
 * answer's status and body decide whether to stop, go on to the next endpoint or remember a
 * failure. check_feed builds on that by comparing versions and picking the platform entry, and its
 * result supplies the address for download. Nothing is kept between calls, and signatures are left
 * to the caller.
 */
#include "updater/updater_feed.h"

namespace vostral::updater {

namespace {

// Works on ASCII letters without consulting the locale, so the result is the same on each system.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive on the ASCII letters only, which is all the hex escapes need.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

// Copies the text up to each match, then the value, and resumes after the placeholder. Inserted
// text is not searched again in this pass, so a value containing its own placeholder cannot loop.
std::string replace_plain(std::string_view text, std::string_view name, std::string_view value)
{
    const std::string placeholder = "{{" + std::string(name) + "}}";
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(placeholder, at);
        out.append(text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
        if (found == std::string_view::npos)
            return out;
        out.append(value);
        at = found + placeholder.size();
    }
}

// "%7B%7B<name>%7D%7D": the escapes in either case, the name exactly.
std::string replace_encoded(std::string_view text, std::string_view name, std::string_view value)
{
    constexpr std::string_view kOpen = "%7b%7b";
    constexpr std::string_view kClose = "%7d%7d";
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::string_view rest = text.substr(at);
        // The order of the tests matters: substr throws when its start lies beyond the end, and
        // each match proves the text is long enough for the next substr.
        if (starts_with_ignoring_case(rest, kOpen) && rest.substr(kOpen.size()).starts_with(name) &&
            starts_with_ignoring_case(rest.substr(kOpen.size() + name.size()), kClose)) {
            out.append(value);
            at += kOpen.size() + name.size() + kClose.size();
        } else {
            // No placeholder starts here, so one byte is copied and the search moves on by one. An
            // incomplete form such as "%7B%7Barch%7D" therefore comes out unchanged.
            out.push_back(text[at]);
            ++at;
        }
    }
    return out;
}

HttpHeaders request_headers(std::string_view accept, const core::SemVer& current_version)
{
    return {{"Accept", std::string(accept)}, {"User-Agent", updater_user_agent(current_version)}};
}

// Redirects count as failures here: a 302 that reaches this code is not a success.
bool is_success(int status) { return status >= 200 && status <= 299; }

} // namespace

std::string bundle_type_name(std::string_view recorded_bundle_type)
{
    return recorded_bundle_type.empty() ? std::string("unknown") : std::string(recorded_bundle_type);
}

std::string substitute_endpoint(std::string_view text, std::string_view version, std::string_view target,
                                std::string_view arch, std::string_view bundle_type)
{
    const std::pair<std::string_view, std::string_view> placeholders[] = {
        {"current_version", version}, {"target", target}, {"arch", arch}, {"bundle_type", bundle_type}};
    // Each pass works on the result of the one before, so the order of the table is part of the
    // behaviour: a version containing "{{arch}}" would have it filled by the later arch pass.
    std::string result(text);
    for (const auto& [name, value] : placeholders) {
        result = replace_plain(result, name, value);
        result = replace_encoded(result, name, value);
    }
    return result;
}

ErrorOr<std::optional<Release>> fetch_release(HttpClient& client, const app::UpdaterSettings& settings,
                                              const core::SemVer& current_version, std::string_view bundle_type)
{
    if (settings.endpoints.empty())
        return make_error(std::string(kNoEndpointsError));
    for (const core::Url& endpoint : settings.endpoints) {
        if (endpoint.scheme != "https")
            return make_error(std::string(kInsecureEndpointError));
    }

    const std::string version = current_version.to_string();
    const std::string kind = bundle_type_name(bundle_type);
    // Holds the most recent failure, since each new one replaces it. Request failure then bad body
    // reports the bad body; request failure then status 500 still reports the request failure,
    // because a bad status records nothing.
    std::optional<Error> last_failure;
    for (const core::Url& endpoint : settings.endpoints) {
        const std::string address = substitute_endpoint(endpoint.text, version, "linux", "x86_64", kind);
        // The filled-in text is parsed anew because a value may have made it invalid. That costs
        // this endpoint its turn but does not end the loop.
        auto url = core::parse_url(address);
        if (url.is_error()) {
            last_failure = url.release_error();
            continue;
        }
        // A substituted value cannot change the scheme, but the address sent is the one checked.
        if (url.value().scheme != "https") {
            last_failure = make_error(std::string(kInsecureEndpointError));
            continue;
        }

        auto response = client.get(url.value().text, request_headers("application/json", current_version));
        if (response.is_error()) {
            last_failure = response.release_error();
            continue;
        }
        const HttpResponse& answer = response.value();
        if (!is_success(answer.status))
            continue;
        // Has to come before parsing, because 204 carries no body and would be noted as a bad
        // release. Later endpoints are not asked.
        if (answer.status == 204)
            return std::optional<Release>();
        auto release = parse_release(answer.body);
        if (release.is_error()) {
            last_failure = release.release_error();
            continue;
        }
        // The first readable release ends the loop, even if it is older than the running version
        // or a later endpoint would offer a higher one.
        return std::optional<Release>(release.release_value());
    }
    if (last_failure)
        return std::move(*last_failure);
    return make_error(std::string(kNoValidReleaseError));
}

ErrorOr<std::optional<AvailableUpdate>> check_feed(HttpClient& client, const app::UpdaterSettings& settings,
                                                   const core::SemVer& current_version, std::string_view bundle_type)
{
    auto release = TRY(fetch_release(client, settings, current_version, bundle_type));
    // Comparing before choosing a platform keeps an old release that lacks this platform from
    // being reported as an error.
    if (!release || !core::is_newer(release->version, current_version))
        return std::optional<AvailableUpdate>();
    ReleasePlatform installer = TRY(select_platform(*release, bundle_type));
    // The release is moved from here, so select_platform must have read it already.
    return std::optional<AvailableUpdate>(AvailableUpdate{std::move(*release), std::move(installer)});
}

// Returns the body as received, held in memory as a whole. The signature is not looked at here;
// install verifies it before preparing the installer.
ErrorOr<std::string> download(HttpClient& client, const std::string& url, const core::SemVer& current_version)
{
    auto response = TRY(client.get(url, request_headers("application/octet-stream", current_version)));
    if (!is_success(response.status)) {
        std::string status = std::to_string(response.status);
        // The space is added together with the reason, so an empty reason gives "status: 599" with
        // nothing trailing.
        if (!response.reason.empty())
            status += " " + response.reason;
        return make_error("`Download request failed with status: " + status + "`");
    }
    return std::move(response.body);
}

} // namespace vostral::updater
