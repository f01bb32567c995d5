#include "config/config_semver.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace vostral::config {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text)
{
    for (char c : text) {
        if (!is_digit(c))
            return false;
    }
    return true;
}

Error malformed(std::string_view text, std::string_view why)
{
    std::string message = "malformed version `";
    message += text;
    message += "`: ";
    message += why;
    return make_error(std::move(message));
}

ErrorOr<std::uint64_t> parse_number(std::string_view whole, std::string_view part, std::string_view what)
{
    if (part.empty())
        return malformed(whole, std::string("empty ") + std::string(what) + " number");
    if (!all_digits(part))
        return malformed(whole, std::string("non-digit in ") + std::string(what) + " number");
    if (part.size() > 1 && part.front() == '0')
        return malformed(whole, std::string("leading zero in ") + std::string(what) + " number");
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size())
        return malformed(whole, std::string(what) + " number out of range");
    return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Numeric pre-release identifiers are
// compared as numbers, which is why they may not carry leading zeros; build identifiers may.
ErrorOr<void> check_identifiers(std::string_view whole, std::string_view list, bool numeric_without_leading_zero,
                                std::string_view what)
{
    std::size_t start = 0;
    while (true) {
        std::size_t dot = list.find('.', start);
        std::string_view identifier = list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (identifier.empty())
            return malformed(whole, std::string("empty ") + std::string(what) + " identifier");
        for (char c : identifier) {
            if (!is_identifier_char(c))
                return malformed(whole, std::string("invalid character in ") + std::string(what) + " identifier");
        }
        if (numeric_without_leading_zero && identifier.size() > 1 && identifier.front() == '0' && all_digits(identifier))
            return malformed(whole, std::string("leading zero in numeric ") + std::string(what) + " identifier");
        if (dot == std::string_view::npos)
            return {};
        start = dot + 1;
    }
}

} // namespace

ErrorOr<SemVer> SemVer::parse(std::string_view text)
{
    std::string_view rest = text;
    SemVer version;

    std::size_t plus = rest.find('+');
    if (plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        TRY(check_identifiers(text, version.build, false, "build"));
        rest = rest.substr(0, plus);
    }
    // The first "-" starts the pre-release identifiers; later ones belong to them.
    std::size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        version.pre = std::string(rest.substr(dash + 1));
        TRY(check_identifiers(text, version.pre, true, "pre-release"));
        rest = rest.substr(0, dash);
    }

    std::size_t first_dot = rest.find('.');
    if (first_dot == std::string_view::npos)
        return malformed(text, "expected major.minor.patch");
    std::size_t second_dot = rest.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos)
        return malformed(text, "expected major.minor.patch");
    if (rest.find('.', second_dot + 1) != std::string_view::npos)
        return malformed(text, "expected major.minor.patch");

    version.major = TRY(parse_number(text, rest.substr(0, first_dot), "major"));
    version.minor = TRY(parse_number(text, rest.substr(first_dot + 1, second_dot - first_dot - 1), "minor"));
    version.patch = TRY(parse_number(text, rest.substr(second_dot + 1), "patch"));
    return version;
}

std::string SemVer::to_string() const
{
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty())
        text += "-" + pre;
    if (!build.empty())
        text += "+" + build;
    return text;
}

} // namespace vostral::config
