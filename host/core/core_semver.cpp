#include "core/core_semver.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace vostral::core {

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

int sign_of(int value) { return (value > 0) - (value < 0); }

template <class T>
int three_way(const T& a, const T& b)
{
    return (a > b) - (a < b);
}

// Numeric identifiers may be longer than any integer type and, in build metadata, carry leading
// zeros: compare by value as digit strings, then (equal values) the shorter spelling first so that
// only equal texts compare equal.
int compare_numeric(std::string_view a, std::string_view b)
{
    std::string_view a_digits = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string_view b_digits = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (int by_length = three_way(a_digits.size(), b_digits.size()); by_length != 0)
        return by_length;
    if (int by_digits = sign_of(a_digits.compare(b_digits)); by_digits != 0)
        return by_digits;
    return three_way(a.size(), b.size());
}

int compare_identifier(std::string_view a, std::string_view b)
{
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric)
        return compare_numeric(a, b);
    if (a_numeric != b_numeric)
        return a_numeric ? -1 : 1;
    return sign_of(a.compare(b));
}

// Dot by dot; when one list runs out first with all earlier identifiers equal, it is the lower.
int compare_identifier_lists(std::string_view a, std::string_view b)
{
    while (true) {
        const std::size_t a_dot = a.find('.');
        const std::size_t b_dot = b.find('.');
        if (int order = compare_identifier(a.substr(0, a_dot), b.substr(0, b_dot)); order != 0)
            return order;
        const bool a_done = a_dot == std::string_view::npos;
        const bool b_done = b_dot == std::string_view::npos;
        if (a_done || b_done)
            return three_way(!a_done, !b_done);
        a.remove_prefix(a_dot + 1);
        b.remove_prefix(b_dot + 1);
    }
}

} // namespace

int compare_versions(const SemVer& a, const SemVer& b)
{
    if (int order = three_way(a.major, b.major); order != 0)
        return order;
    if (int order = three_way(a.minor, b.minor); order != 0)
        return order;
    if (int order = three_way(a.patch, b.patch); order != 0)
        return order;
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? 1 : -1;
    if (!a.pre.empty()) {
        if (int order = compare_identifier_lists(a.pre, b.pre); order != 0)
            return order;
    }
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? -1 : 1;
    if (!a.build.empty())
        return compare_identifier_lists(a.build, b.build);
    return 0;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b)
{
    return compare_versions(a, b) <=> 0;
}

bool is_newer(const SemVer& release, const SemVer& current) { return compare_versions(release, current) > 0; }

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

} // namespace vostral::core
