#include "assets/assets_serving.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/core_utf8.h"

namespace vostral::assets {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" and two hex digits become that byte; any other "%" is kept as it is.
std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Segments split at either separator, empty ones dropped, rejoined the way the table's keys are
// written. Requests built on Windows conventions ("assets\app.js") find the same files.
std::string table_key(std::string_view path)
{
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            key += '/';
            key.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

bool starts_with(const std::vector<std::uint8_t>& body, std::size_t at, std::string_view prefix)
{
    if (body.size() < at || body.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (body[at + i] != static_cast<std::uint8_t>(prefix[i]))
            return false;
    }
    return true;
}

char ascii_lower(std::uint8_t c)
{
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

bool starts_with_ignoring_case(const std::vector<std::uint8_t>& body, std::size_t at, std::string_view prefix)
{
    if (body.size() < at || body.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_lower(body[at + i]) != prefix[i])
            return false;
    }
    return true;
}

bool is_space(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::uint32_t read_le32(const std::vector<std::uint8_t>& body, std::size_t at)
{
    return std::uint32_t{body[at]} | std::uint32_t{body[at + 1]} << 8 | std::uint32_t{body[at + 2]} << 16
        | std::uint32_t{body[at + 3]} << 24;
}

// Markup documents: after an optional byte order mark and white space, a doctype or root tag.
std::string_view sniff_markup(const std::vector<std::uint8_t>& body)
{
    std::size_t at = starts_with(body, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < body.size() && is_space(body[at]))
        ++at;
    // The tag name must end where the name ends, so "<htmlfoo" is not taken for "<html".
    auto tag_at = [&](std::string_view tag) {
        if (!starts_with_ignoring_case(body, at, tag))
            return false;
        const std::size_t after = at + tag.size();
        return after == body.size() || is_space(body[after]) || body[after] == '>';
    };
    if (tag_at("<!doctype html") || tag_at("<html"))
        return "text/html";
    if (starts_with(body, at, "<?xml"))
        return "text/xml";
    return {};
}

std::string_view sniff_iso_media(const std::vector<std::uint8_t>& body)
{
    if (body.size() < 12 || !starts_with(body, 4, "ftyp"))
        return {};
    const std::string_view brand(reinterpret_cast<const char*>(body.data() + 8), 4);
    if (brand == "avif" || brand == "avis")
        return "image/avif";
    if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1")
        return "image/heif";
    if (brand == "M4A " || brand == "M4B ")
        return "audio/mp4";
    if (brand == "qt  ")
        return "video/quicktime";
    if (brand == "3gp4" || brand == "3gp5" || brand == "3g2a")
        return "video/3gpp";
    return "video/mp4";
}

std::string_view sniff_matroska(const std::vector<std::uint8_t>& body)
{
    // The EBML header names the document type within its first few dozen bytes.
    const std::size_t limit = std::min<std::size_t>(body.size(), 64);
    for (std::size_t at = 4; at + 8 <= limit; ++at) {
        if (starts_with(body, at, "matroska"))
            return "video/x-matroska";
    }
    return "video/webm";
}

bool is_bmp(const std::vector<std::uint8_t>& body)
{
    // "BM" alone starts plenty of text; also require the zero reserved words and a known
    // information header size.
    if (body.size() < 18 || !starts_with(body, 0, "BM") || read_le32(body, 6) != 0)
        return false;
    switch (read_le32(body, 14)) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

bool is_pe(const std::vector<std::uint8_t>& body)
{
    if (body.size() < 64 || !starts_with(body, 0, "MZ"))
        return false;
    const std::uint32_t header = read_le32(body, 0x3C);
    return header <= body.size() - 4 && starts_with(body, header, std::string_view("PE\0\0", 4));
}

bool is_mp3_frame(const std::vector<std::uint8_t>& body)
{
    // An MPEG audio frame sync: eleven set bits, then a layer other than the reserved one.
    return body.size() >= 3 && body[0] == 0xFF && (body[1] & 0xE0) == 0xE0 && (body[1] & 0x06) != 0
        && (body[1] & 0x18) != 0x08 && (body[2] & 0xF0) != 0xF0;
}

} // namespace

std::string_view sniff_content_type(const std::vector<std::uint8_t>& body)
{
    using namespace std::string_view_literals;
    struct Signature {
        std::size_t offset;
        std::string_view bytes;
        std::string_view type;
    };
    static constexpr Signature signatures[] = {
        {0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
        {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
        {0, "GIF87a"sv, "image/gif"},
        {0, "GIF89a"sv, "image/gif"},
        {0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
        {0, "II*\x00"sv, "image/tiff"},
        {0, "MM\x00*"sv, "image/tiff"},
        {0, "8BPS"sv, "image/vnd.adobe.photoshop"},
        {0, "wOFF"sv, "application/font-woff"},
        {0, "wOF2"sv, "application/font-woff"},
        {0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
        {0, "OTTO"sv, "font/otf"},
        {0, "\x00" "asm"sv, "application/wasm"},
        {0, "PK\x03\x04"sv, "application/zip"},
        {0, "PK\x05\x06"sv, "application/zip"},
        {0, "PK\x07\x08"sv, "application/zip"},
        {0, "\x1F\x8B\x08"sv, "application/gzip"},
        {0, "BZh"sv, "application/x-bzip2"},
        {0, "\xFD" "7zXZ\x00"sv, "application/x-xz"},
        {0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
        {0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
        {0, "%PDF-"sv, "application/pdf"},
        {0, "%!PS"sv, "application/postscript"},
        {0, "{\\rtf"sv, "application/rtf"},
        {0, "SQLite format 3\x00"sv, "application/vnd.sqlite3"},
        {0, "ID3"sv, "audio/mpeg"},
        {0, "OggS"sv, "audio/ogg"},
        {0, "fLaC"sv, "audio/x-flac"},
        {0, "MThd"sv, "audio/midi"},
        {0, "#!AMR"sv, "audio/amr"},
        {0, "\x1A\x45\xDF\xA3"sv, ""},  // Matroska or WebM, told apart below
        {0, "\x7F" "ELF"sv, "application/x-executable"},
        {0, "\xCF\xFA\xED\xFE"sv, "application/x-mach-binary"},
        {0, "#!"sv, "application/x-sh"},
    };
    for (const auto& signature : signatures) {
        if (!starts_with(body, signature.offset, signature.bytes))
            continue;
        if (signature.bytes == "\x1A\x45\xDF\xA3"sv)
            return sniff_matroska(body);
        return signature.type;
    }
    if (starts_with(body, 0, "RIFF") && body.size() >= 12) {
        if (starts_with(body, 8, "WEBP"))
            return "image/webp";
        if (starts_with(body, 8, "WAVE"))
            return "audio/x-wav";
        if (starts_with(body, 8, "AVI "))
            return "video/x-msvideo";
    }
    if (is_bmp(body))
        return "image/bmp";
    if (is_pe(body))
        return "application/vnd.microsoft.portable-executable";
    if (is_mp3_frame(body))
        return "audio/mpeg";
    if (auto type = sniff_iso_media(body); !type.empty())
        return type;
    return sniff_markup(body);
}

std::string_view content_type_for_extension(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    const std::string_view extension = path.substr(dot + 1);
    struct Mapping {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Mapping mappings[] = {
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    for (const auto& mapping : mappings) {
        if (mapping.extension == extension)
            return mapping.type;
    }
    return "text/html";
}

ServedAsset serve_asset(const AssetTable& table, std::string_view request_path)
{
    std::string_view trimmed = request_path;
    if (trimmed.ends_with('/'))
        trimmed.remove_suffix(1);
    std::string path = percent_decode(trimmed);
    if (path.starts_with('/'))
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";

    ServedAsset served;
    // The single-page client owns every route the table does not know, so the last attempt is
    // its entry document.
    const std::string attempts[] = {
        table_key(path),
        table_key(path + ".html"),
        table_key(path + "/index.html"),
        "/index.html",
    };
    for (const auto& key : attempts) {
        if (!table.contains(key))
            continue;
        if (auto body = table.lookup(key)) {
            served.key = key;
            served.body = std::move(*body);
        }
        // An existing key answers even if its body cannot be read (a damaged build): falling
        // through to another file would serve the wrong document under this path.
        break;
    }

    // The requested path decides, not the key that answered: an unknown route served by the
    // entry document has no extension and is typed by its content.
    if (path.ends_with(".html")) {
        const std::string text = core::lossy_utf8(
            std::string_view(reinterpret_cast<const char*>(served.body.data()), served.body.size()));
        served.body.assign(text.begin(), text.end());
    }
    std::string_view type;
    if (!path.ends_with(".svg"))
        type = sniff_content_type(served.body);
    if (type.empty())
        type = content_type_for_extension(path);
    served.content_type = std::string(type);
    return served;
}

} // namespace vostral::assets
