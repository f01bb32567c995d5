/*
 * Turns JSON text into a value and a value back into JSON text. The reading side is a cursor that
 * only moves forward: the parse methods call each other recursively and share the cursor, the
 * nesting depth left and the first error. A false result passes up the chain until the top level
 * hands that error out, so one Reader serves one text. The writing side walks a value by its
 * stored kind and leaves strings and floating point numbers to two helpers.
 */
#include "storage/storage_json.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>
#include <stdlib.h>
#include <utility>

#include "core/core_json_kind.h"
#include "core/core_float_text.h"
#include "core/core_utf8.h"

namespace vostral::storage {

namespace {

using Json = nlohmann::json;

// The reader nests at most this deep, as the reader the page expects does; deeper input is an
// error instead of a stack overflow.
constexpr int max_depth = 128;

// Takes the int that peek() gives, so the end marker -1 is simply no digit and the digit loops
// stop there.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Decimal conversion must not follow the process locale: the desktop shell sets the user's
// locale, and some locales write the decimal point as a comma.
double parse_c_double(const std::string& literal)
{
    // Made on the first call and kept for the life of the process; the initialization of a
    // function's static is thread-safe. Without this locale the conversion falls back to plain
    // strtod, which does follow the process locale.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr))
        return std::strtod(literal.c_str(), nullptr);
    return strtod_l(literal.c_str(), nullptr, c_locale);
}

// A recursive-descent reader that reports errors with the messages and positions of the Rust
// reader the page's code was written against. Every method returns false after recording the
// first error.
class Reader {
public:
    // Only the view is kept, so the text must outlive the reader.
    explicit Reader(std::string_view text) : m_text(text) {}

    ErrorOr<Json> read_top_level_array()
    {
        Json value;
        int c = skip_whitespace();
        if (c == '[') {
            if (!parse_array(value))
                return take_error();
            if (skip_whitespace() >= 0) {
                peek_error("trailing characters");
                return take_error();
            }
            return value;
        }
        if (c < 0) {
            peek_error("EOF while parsing a value");
            return take_error();
        }
        if (!starts_value(c)) {
            peek_error("expected value");
            return take_error();
        }
        // Any other value is read in full first, so a malformed one reports its own error and a
        // well-formed one is reported right after its end.
        if (!parse_value(value))
            return take_error();
        error("invalid type: " + core::describe_json_kind(value) + ", expected a sequence");
        return take_error();
    }

private:
    static bool starts_value(int c)
    {
        return c == 'n' || c == 't' || c == 'f' || c == '-' || is_digit(c) || c == '"' || c == '[' || c == '{';
    }

    // The next byte as 0 to 255, or -1 at the end. The cast keeps bytes from 0x80 up from turning
    // negative and passing for the end; a zero byte in the text is an ordinary character.
    int peek() const { return m_index < m_text.size() ? static_cast<unsigned char>(m_text[m_index]) : -1; }
    // Callers must have seen a character with peek() first: there is no check here, and m_index
    // must not pass the end of the text.
    void eat() { ++m_index; }
    int next()
    {
        int c = peek();
        if (c >= 0)
            ++m_index;
        return c;
    }

    int skip_whitespace()
    {
        while (true) {
            int c = peek();
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
                eat();
            else
                return c;
        }
    }

    // An error at the current position (after what was consumed).
    bool error(std::string message) { return fail(std::move(message), m_index); }
    // An error at the character about to be read (its 1-based column), or at the end.
    bool peek_error(std::string message) { return fail(std::move(message), std::min(m_text.size(), m_index + 1)); }

    bool fail(std::string message, std::size_t index)
    {
        // The first error is the one closest to the cause; later ones must not replace it.
        if (m_error)
            return false;
        std::size_t line = 1;
        std::size_t column = 0;
        for (std::size_t i = 0; i < index; ++i) {
            if (m_text[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        m_error = message + " at line " + std::to_string(line) + " column " + std::to_string(column);
        return false;
    }

    Error take_error() { return make_error(m_error.value_or("invalid JSON")); }

    // Counts down before the bracket is eaten, so the error points at the bracket that is one too
    // many. Starting from 128, the 127th open bracket leaves 1 and passes, and the 128th reaches 0
    // and fails. Each successful enter() needs a leave(), or siblings would use up the depth;
    // after a failure the count no longer matters.
    bool enter()
    {
        if (--m_remaining_depth == 0)
            return peek_error("recursion limit exceeded");
        return true;
    }
    void leave() { ++m_remaining_depth; }

    // Picks the parser by the first character after white space. Literals, strings and the minus
    // sign are eaten here, while digits and opening brackets are left for the called method to
    // read itself.
    bool parse_value(Json& out)
    {
        int c = skip_whitespace();
        switch (c) {
        case -1:
            return peek_error("EOF while parsing a value");
        case 'n':
            eat();
            if (!parse_ident("ull"))
                return false;
            out = nullptr;
            return true;
        case 't':
            eat();
            if (!parse_ident("rue"))
                return false;
            out = true;
            return true;
        case 'f':
            eat();
            if (!parse_ident("alse"))
                return false;
            out = false;
            return true;
        case '-':
            eat();
            return parse_number(false, out);
        case '"': {
            eat();
            std::string text;
            if (!parse_string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case '[':
            return parse_array(out);
        case '{':
            return parse_object(out);
        default:
            if (is_digit(c))
                return parse_number(true, out);
            return peek_error("expected value");
        }
    }

    // Matches the rest of a literal whose first letter is already eaten. The wrong character is
    // consumed before the error, so "nulx" is reported at column 4. What follows the literal is
    // left to the caller: in "[nullx]" next_item() rejects the x.
    bool parse_ident(std::string_view rest)
    {
        for (char expected : rest) {
            int c = next();
            if (c < 0)
                return error("EOF while parsing a value");
            if (c != static_cast<unsigned char>(expected))
                return error("expected ident");
        }
        return true;
    }

    // Kept apart from each value peek() can give: 0 to 255 for a byte and -1 for the end.
    static constexpr int kFailed = -2;

    // Before an element of a list or a member of an object: steps over the comma that must part
    // it from the one before. Gives the first character of the item, `close` at the end of the
    // list or object, or kFailed with the error set.
    int next_item(bool& first, char close, const char* eof_text)
    {
        int c = skip_whitespace();
        if (c == close)
            return c;
        // A comma before the first item is not stepped over but returned as the item, so "[,1]"
        // fails in parse_value() with "expected value" and "{,}" fails with "key must be a
        // string".
        if (c == ',' && !first) {
            eat();
            c = skip_whitespace();
        } else if (c >= 0) {
            if (!first) {
                peek_error(std::string("expected `,` or `") + close + "`");
                return kFailed;
            }
            first = false;
        } else {
            peek_error(eof_text);
            return kFailed;
        }
        // The closing character was already checked before the comma, so finding it here means a
        // comma came last, as in "[1,]".
        if (c == close) {
            peek_error("trailing comma");
            return kFailed;
        }
        // Reached only after a comma: "[1," reports a missing value, while "[1" ended above with
        // the caller's eof_text.
        if (c < 0) {
            peek_error("EOF while parsing a value");
            return kFailed;
        }
        return c;
    }

    // Expects the cursor on the opening bracket, which must still be unread for enter().
    // next_item() only peeks, so the closing bracket is eaten at the end.
    bool parse_array(Json& out)
    {
        if (!enter())
            return false;
        eat();
        out = Json::array();
        bool first = true;
        while (true) {
            int c = next_item(first, ']', "EOF while parsing a list");
            if (c == kFailed)
                return false;
            if (c == ']')
                break;
            Json element;
            if (!parse_value(element))
                return false;
            out.push_back(std::move(element));
        }
        leave();
        eat();
        return true;
    }

    // Works as parse_array() does, with a quoted key and a colon read before each value.
    bool parse_object(Json& out)
    {
        if (!enter())
            return false;
        eat();
        out = Json::object();
        bool first = true;
        while (true) {
            int c = next_item(first, '}', "EOF while parsing an object");
            if (c == kFailed)
                return false;
            if (c == '}')
                break;
            if (c != '"')
                return peek_error("key must be a string");
            eat();
            std::string key;
            if (!parse_string(key))
                return false;
            c = skip_whitespace();
            if (c < 0)
                return peek_error("EOF while parsing an object");
            if (c != ':')
                return peek_error("expected `:`");
            eat();
            Json value;
            if (!parse_value(value))
                return false;
            // A repeated member name keeps the later value.
            out[key] = std::move(value);
        }
        leave();
        eat();
        return true;
    }

    // After the opening quote.
    bool parse_string(std::string& out)
    {
        while (true) {
            std::size_t start = m_index;
            while (m_index < m_text.size()) {
                auto c = static_cast<unsigned char>(m_text[m_index]);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++m_index;
            }
            // Plain characters are copied as one run up to the next quote, backslash or control
            // character. Bytes from 0x80 up belong to the run, so multi-byte characters arrive
            // unchanged.
            out.append(m_text.substr(start, m_index - start));
            int c = next();
            if (c < 0)
                return error("EOF while parsing a string");
            if (c == '"')
                return true;
            if (c != '\\')
                return error("control character (\\u0000-\\u001F) found while parsing a string");
            if (!parse_escape(out))
                return false;
        }
    }

    bool parse_escape(std::string& out)
    {
        int c = next();
        switch (c) {
        case -1: return error("EOF while parsing a string");
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': return parse_unicode_escape(out);
        default: return error("invalid escape");
        }
    }

    std::optional<char32_t> decode_hex_escape()
    {
        // With fewer than four characters left the cursor jumps to the end, so the error carries
        // the position of the end of the text even if one of the remaining characters is no hex
        // digit.
        if (m_text.size() - m_index < 4) {
            m_index = m_text.size();
            error("EOF while parsing a string");
            return std::nullopt;
        }
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            int c = next();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0) {
                error("invalid escape");
                return std::nullopt;
            }
            value = (value << 4) | static_cast<char32_t>(digit);
        }
        return value;
    }

    bool parse_unicode_escape(std::string& out)
    {
        auto first = decode_hex_escape();
        if (!first)
            return false;
        if (*first >= 0xDC00 && *first <= 0xDFFF)
            return error("lone leading surrogate in hex escape");
        // Outside the surrogate range the four digits are the whole character.
        if (*first < 0xD800 || *first > 0xDBFF) {
            core::append_utf8(out, *first);
            return true;
        }
        // A leading surrogate must be followed by an escaped trailing one.
        for (char expected : {'\\', 'u'}) {
            int c = next();
            if (c < 0)
                return error("EOF while parsing a string");
            if (c != expected)
                return error("unexpected end of hex escape");
        }
        auto second = decode_hex_escape();
        if (!second)
            return false;
        if (*second < 0xDC00 || *second > 0xDFFF)
            return error("lone leading surrogate in hex escape");
        core::append_utf8(out, (((*first - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000);
        return true;
    }

    // After an eaten minus sign when `positive` is false.
    bool parse_number(bool positive, Json& out)
    {
        // The literal includes the minus sign, for the floating point conversion; the digits leave
        // it out, as from_chars into an unsigned type accepts no sign.
        std::size_t literal_start = positive ? m_index : m_index - 1;
        std::size_t digits_start = m_index;
        bool nonzero_significand = false;
        int c = next();
        if (c < 0)
            return error("EOF while parsing a value");
        // A leading zero must stand alone: "[01]" fails at the 1, in column 3.
        if (c == '0') {
            if (is_digit(peek()))
                return peek_error("invalid number");
        } else if (c >= '1' && c <= '9') {
            nonzero_significand = true;
            while (is_digit(peek()))
                eat();
        } else {
            return error("invalid number");
        }
        std::size_t digits_end = m_index;
        bool integral = true;
        if (peek() == '.') {
            integral = false;
            eat();
            std::size_t fraction_start = m_index;
            while (is_digit(peek())) {
                if (peek() != '0')
                    nonzero_significand = true;
                eat();
            }
            if (m_index == fraction_start) {
                if (peek() >= 0)
                    return peek_error("invalid number");
                return peek_error("EOF while parsing a value");
            }
        }
        // An exponent makes the number floating point even when its value is whole: "1e2" is read
        // as 100.0, not as the integer 100.
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            eat();
            bool positive_exponent = true;
            if (peek() == '+') {
                eat();
            } else if (peek() == '-') {
                eat();
                positive_exponent = false;
            }
            c = next();
            if (c < 0)
                return error("EOF while parsing a value");
            if (!is_digit(c))
                return error("invalid number");
            std::int32_t exponent = c - '0';
            while (is_digit(peek())) {
                int digit = peek() - '0';
                eat();
                constexpr std::int32_t limit = std::numeric_limits<std::int32_t>::max();
                // Tested before the multiplication, which would overflow a signed integer. The
                // limit is 2147483647, so after 214748364 a 7 still fits and an 8 does not.
                if (exponent >= limit / 10 && (exponent > limit / 10 || digit > limit % 10)) {
                    // The reader gives up on a huge exponent at the digit that overflows it.
                    if (nonzero_significand && positive_exponent)
                        return error("number out of range");
                    // A zero significand or a negative exponent gives zero however large the
                    // exponent is, as in "0e99999999999" or "1e-99999999999". The remaining digits
                    // are eaten so that the literal covers the whole number.
                    while (is_digit(peek()))
                        eat();
                    break;
                }
                exponent = exponent * 10 + digit;
            }
        }
        std::string_view literal = m_text.substr(literal_start, m_index - literal_start);

        if (integral) {
            std::uint64_t magnitude = 0;
            std::string_view digits = m_text.substr(digits_start, digits_end - digits_start);
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
            // Fails for integers above the unsigned 64-bit range, which then go on to the floating
            // point conversion below.
            if (ec == std::errc() && end == digits.data() + digits.size()) {
                if (positive) {
                    // Non-negative integers are stored with the library's unsigned kind, small
                    // ones too.
                    out = magnitude;
                    return true;
                }
                // 2^63 is the magnitude of the lowest signed value. It does not fit the signed
                // type as a positive number, so that one case is written out instead of negated.
                constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
                if (magnitude != 0 && magnitude <= min_magnitude) {
                    out = magnitude == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
                    return true;
                }
                // "-0" and negative integers below the signed range are floating point numbers.
            }
        }
        // The copy provides the terminating zero that the C conversion needs; a view into the text
        // has none.
        double value = parse_c_double(std::string(literal));
        // Exponents that fit 32 bits can still exceed a double, as "1e400" does. Numbers too small
        // become zero or a subnormal value and are accepted.
        if (std::isinf(value))
            return error("number out of range");
        out = value;
        return true;
    }

    std::string_view m_text;
    std::size_t m_index = 0;
    int m_remaining_depth = max_depth;
    std::optional<std::string> m_error;
};

// Escapes just what JSON requires: the quote, the backslash and control characters. A slash, 0x7F
// and the bytes of non-ASCII characters go out as they are.
std::string quote_json_string(const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the `c < 0x20` test
        // below without this cast.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// Shortest round-trip digits, laid out as the reader's serializer does: plain decimal from
// 1e-5 up to below 1e16, exponent notation outside that range.
std::string format_float(double value)
{
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value))
        return "null";
    // Negative zero compares equal to zero, so only signbit tells the two apart.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    auto shortest = core::shortest_digits(value);
    if (!shortest)
        return "null";
    const auto& [negative, digits, exponent] = *shortest;
    std::string text = negative ? "-" : "";

    auto length = static_cast<int>(digits.size());
    int point = exponent + 1; // digits before the decimal point
    int trailing_zeros = point - length;
    // All digits stand before the point: 1e15 has the digit "1" and point 16, so 15 zeros and ".0"
    // follow. The ".0" keeps a whole number recognizable as floating point when it is read again.
    // 1e16 has point 17 and falls through to the exponent form.
    if (trailing_zeros >= 0 && point <= 16) {
        text += digits;
        text.append(static_cast<std::size_t>(trailing_zeros), '0');
        text += ".0";
    } else if (point > 0 && point <= 16) {
        // The point falls inside the digits: 123456.789 has nine digits and point 6, giving
        // "123456", "." and "789".
        text += digits.substr(0, static_cast<std::size_t>(point));
        text += '.';
        text += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // The value is below 1: 0.00001 has point -4, so four zeros come before its digit. 1e-6
        // has point -5 and takes the exponent form.
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else {
        // One digit before the point and the rest after it; 1.5e-7 has the digits "15" and point
        // -6, giving "1.5e-7". A single digit gets no decimal point, as in "1e20".
        text += digits[0];
        if (length > 1) {
            text += '.';
            text += digits.substr(1);
        }
        text += 'e';
        text += std::to_string(point - 1);
    }
    return text;
}

} // namespace

ErrorOr<nlohmann::json> read_json_array(std::string_view text)
{
    Reader reader(text);
    return reader.read_top_level_array();
}

// Follows the stored kind and not the numeric value: the integer 1 gives "1" and the double 1
// gives "1.0". Arrays and objects call it again for each item, so the recursion is as deep as the
// value nests.
std::string compact_json(const nlohmann::json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return format_float(value.get<double>());
    case Json::value_t::string:
        return quote_json_string(value.get_ref<const std::string&>());
    case Json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            out += compact_json(element);
        }
        out += ']';
        return out;
    }
    case Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        // The library's default object type is an ordered map, so the members come out sorted by
        // key without a sort here.
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            out += quote_json_string(key);
            out += ':';
            out += compact_json(member);
        }
        out += '}';
        return out;
    }
    // JSON text has no form for these two kinds, so they are written as null.
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "null";
}

} // namespace vostral::storage
