/*
 * Turns the JSON answer of an update server into a Release and picks the download that fits this
 * machine. An answer has one of two shapes: a `platforms` object with an entry per platform key,
 * or a single url and signature that serve everywhere. parse_release() checks types, the version,
 * the date and the URLs as it reads, and select_platform() then searches the result from the most
 * specific key to the general one. Failures are returned as errors whose text names the member or
 * the keys concerned.
 */
#include "updater/updater_release.h"

#include <nlohmann/json.hpp>

#include "core/core_url.h"

namespace vostral::updater {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kTarget = "linux";
constexpr std::string_view kArch = "x86_64";

// A number given as the version, for example, yields "invalid type for `version`: expected a
// string, found number".
Error wrong_type(std::string_view member, std::string_view wanted, const Json& found)
{
    return make_error("invalid type for `" + std::string(member) + "`: expected " + std::string(wanted) + ", found " +
                      found.type_name());
}

// An optional string member: absent and null both mean "not given".
ErrorOr<std::optional<std::string>> optional_string(const Json& object, std::string_view member)
{
    auto found = object.find(member);
    if (found == object.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return wrong_type(member, "a string", *found);
    return std::optional<std::string>(found->get<std::string>());
}

ErrorOr<std::optional<std::string>> optional_url(const Json& object, std::string_view member)
{
    auto text = TRY(optional_string(object, member));
    // The URL is parsed only to refuse a malformed one; the text is returned as the server wrote
    // it.
    if (text)
        TRY(core::parse_url(*text));
    return text;
}

bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    // The range is tested before any character is read, so callers may ask for places beyond the
    // end of a short text.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        // Builds the number from the left: "2024" gives 2, 20, 202, 2024. After a failure the
        // value may hold only the leading digits.
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The month must already be known to lie in 1 to 12, as it indexes the table.
int days_in_month(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Two keys come out as ["a", "b"], with quotes and backslashes inside an item escaped.
std::string debug_list(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            text += ", ";
        text += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "]";
}

} // namespace

bool is_rfc3339(std::string_view text)
{
    // The length test below stands ahead of the first direct index, so a short text is refused
    // before text[4] is read.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters at fixed places.
    if (!digits_at(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits_at(text, 5, 2, month) ||
        text[7] != '-' || !digits_at(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
        !digits_at(text, 11, 2, hour) || text[13] != ':' || !digits_at(text, 14, 2, minute) || text[16] != ':' ||
        !digits_at(text, 17, 2, second))
        return false;
    // The month is tested before days_in_month() is called. 2024-02-29 passes and 2023-02-29 does
    // not.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return false;
    // A positive leap second is written as second 60.
    if (hour > 23 || minute > 59 || second > 60)
        return false;

    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        // Steps over the point and requires at least one digit. In "2024-05-01T12:00:00.5+02:00"
        // the point is at 19, the digit at 20, and the offset starts at 21.
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == first)
            return false;
    }
    // The rest of the text must be the whole offset: an empty rest is refused, since a time
    // without a zone is incomplete, and so is anything after it.
    std::string_view offset = text.substr(at);
    if (offset == "Z" || offset == "z")
        return true;
    int offset_hour = 0, offset_minute = 0;
    return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digits_at(offset, 1, 2, offset_hour) &&
           offset[3] == ':' && digits_at(offset, 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

ErrorOr<Release> parse_release(std::string_view body)
{
    Json json;
    // The JSON library reports bad syntax by throwing; the exception is turned into an error here
    // so that callers handle one kind of failure.
    try {
        json = Json::parse(body.begin(), body.end());
    } catch (const Json::exception& exception) {
        return make_error(exception.what());
    }
    if (!json.is_object())
        return wrong_type("the updater response", "an object", json);

    Release release;

    auto version = json.find("version");
    if (version == json.end())
        return make_error("missing field `version`");
    // Null is refused here, unlike in the optional members, where it counts as absent.
    if (!version->is_string())
        return wrong_type("version", "a string", *version);
    release.version = TRY(core::SemVer::parse(version->get_ref<const std::string&>()));

    release.notes = TRY(optional_string(json, "notes"));
    release.pub_date = TRY(optional_string(json, "pub_date"));
    if (release.pub_date && !is_rfc3339(*release.pub_date))
        return make_error("invalid value for `pub_date`: " + *release.pub_date);

    auto platforms = json.find("platforms");
    // A `platforms` object decides the shape even when it is empty; a top-level url and signature
    // are then not read. Null falls through to the single-download shape.
    if (platforms != json.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return wrong_type("platforms", "an object", *platforms);
        for (const auto& [key, value] : platforms->items()) {
            if (!value.is_object())
                return wrong_type("platforms." + key, "an object", value);
            // An entry without a url or signature is stored as it is and passed over later by
            // select_platform(). A wrong type or a malformed URL in any entry fails the whole
            // answer, even for a platform this machine does not use.
            Release::Entry entry;
            entry.url = TRY(optional_url(value, "url"));
            entry.signature = TRY(optional_string(value, "signature"));
            release.platforms.emplace(key, std::move(entry));
        }
        return release;
    }

    auto url = TRY(optional_url(json, "url"));
    if (!url)
        return make_error("the `url` field was not set on the updater response");
    auto signature = TRY(optional_string(json, "signature"));
    if (!signature)
        return make_error("the `signature` field was not set on the updater response");
    // Set only on this path, where `platforms` stays empty, so select_platform() can tell the two
    // shapes apart by it.
    release.everywhere = ReleasePlatform{std::move(*url), std::move(*signature)};
    return release;
}

std::vector<std::string> platform_keys(std::string_view bundle_type)
{
    const std::string base = std::string(kTarget) + "-" + std::string(kArch);
    std::vector<std::string> keys;
    // The order is the order of preference: "deb" gives "linux-x86_64-deb" and then
    // "linux-x86_64"; an empty or unknown type gives only the latter.
    if (!bundle_type.empty() && bundle_type != "unknown")
        keys.push_back(base + "-" + std::string(bundle_type));
    keys.push_back(base);
    return keys;
}

ErrorOr<ReleasePlatform> select_platform(const Release& release, std::string_view bundle_type)
{
    // A single download applies whatever the bundle type is.
    if (release.everywhere)
        return *release.everywhere;
    const std::vector<std::string> keys = platform_keys(bundle_type);
    for (const std::string& key : keys) {
        auto found = release.platforms.find(key);
        // An entry lacking either part is treated like a missing one, so the search goes on to the
        // more general key.
        if (found != release.platforms.end() && found->second.url && found->second.signature)
            return ReleasePlatform{*found->second.url, *found->second.signature};
    }
    return make_error(" None of the fallback platforms `" + debug_list(keys) +
                      "` were found in the response `platforms` object");
}

} // namespace vostral::updater
