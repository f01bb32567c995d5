#include "assets/assets_serving.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets_fixture_table.h"

namespace vostral::assets {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::string text_of(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Parameters print into the test names: bytes outside plain ASCII are written as <XX> so every
// name is readable and stable.
std::string printable(std::string_view bytes)
{
    if (bytes.empty())
        return "(empty)";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && c != '\\' && c != ';' && c != '"' && c != '[' && c != ']' && c != '#'
            && c != '$') {
            out += c;
        } else {
            out += '<';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
            out += '>';
        }
    }
    return out;
}

struct ServeCase {
    const char* request;
    const char* key;
    const char* content_type;
};

void PrintTo(const ServeCase& c, std::ostream* out)
{
    *out << printable(c.request);
}

class ServeFixture : public testing::TestWithParam<ServeCase> {};

TEST_P(ServeFixture, AnswersWithTheExpectedFileAndType)
{
    const AssetTable table(fixture_table_data());
    const ServeCase& c = GetParam();
    const ServedAsset served = serve_asset(table, c.request);
    EXPECT_EQ(served.key, c.key);
    EXPECT_EQ(served.content_type, c.content_type);
    if (std::string_view(c.key) != std::string_view("/broken.html")) {
        // Apart from the one fixture with invalid UTF-8, the body is the file as packed.
        EXPECT_EQ(served.body, table.lookup(c.key));
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ServeFixture,
    testing::Values(
        // The root, however it is written.
        ServeCase{"/", "/index.html", "text/html"},
        ServeCase{"", "/index.html", "text/html"},
        ServeCase{"/index.html", "/index.html", "text/html"},
        ServeCase{"index.html", "/index.html", "text/html"},
        // A folder's index, with and without the trailing "/".
        ServeCase{"/user/preview", "/user/preview/index.html", "text/html"},
        ServeCase{"/user/preview/", "/user/preview/index.html", "text/html"},
        // Client-side routes fall back to the entry document, typed by its content.
        ServeCase{"/user/preview/other", "/index.html", "text/html"},
        ServeCase{"/settings/account", "/index.html", "text/html"},
        ServeCase{"/no-such-script.js", "/index.html", "text/html"},
        // "P.html" is tried before "P/index.html".
        ServeCase{"/404", "/404.html", "text/html"},
        ServeCase{"/404/", "/404.html", "text/html"},
        ServeCase{"/404/index.html", "/404/index.html", "text/html"},
        // Percent-escapes are decoded before anything else looks at the path.
        ServeCase{"/audio%2Dworklet%2Ejs", "/audio-worklet.js", "text/javascript"},
        ServeCase{"/audio%2dworklet%2ejs", "/audio-worklet.js", "text/javascript"},
        ServeCase{"/audio-worklet.js", "/audio-worklet.js", "text/javascript"},
        ServeCase{"/with%20space.txt", "/with space.txt", "text/plain"},
        ServeCase{"%2Fnotes.txt", "/notes.txt", "text/plain"},
        ServeCase{"/wasm%2Faudio-native.wasm", "/wasm/audio-native.wasm", "application/wasm"},
        // A "%" without two hex digits is an ordinary character.
        ServeCase{"/notes.txt%", "/index.html", "text/html"},
        ServeCase{"/notes%2.txt", "/index.html", "text/html"},
        // Types: the file's signature first, then the extension of the requested path.
        ServeCase{"/notes.txt", "/notes.txt", "text/plain"},
        ServeCase{"/assets/app.js.map", "/assets/app.js.map", "text/html"},
        ServeCase{"/wasm/audio-native.wasm", "/wasm/audio-native.wasm", "application/wasm"},
        ServeCase{"/fonts/fixture.woff", "/fonts/fixture.woff", "application/font-woff"},
        ServeCase{"/fonts/fixture.woff2", "/fonts/fixture.woff2", "application/font-woff"},
        ServeCase{"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
        // The svg starts with "<?xml": sniffed it would be text/xml, but svg is never sniffed.
        ServeCase{"/logo.svg", "/logo.svg", "image/svg+xml"},
        // A request without extension answered by a file is typed by content, then as html.
        ServeCase{"/notes", "/index.html", "text/html"},
        // Either separator, and repeated ones, reach the same key.
        ServeCase{"/wasm\\audio-native.wasm", "/wasm/audio-native.wasm", "application/wasm"},
        ServeCase{"\\user\\preview", "/user/preview/index.html", "text/html"},
        ServeCase{"/wasm%5Caudio-native.wasm", "/wasm/audio-native.wasm", "application/wasm"},
        ServeCase{"//wasm//audio-native.wasm", "/wasm/audio-native.wasm", "application/wasm"},
        ServeCase{"/user//preview//", "/user/preview/index.html", "text/html"},
        ServeCase{"///", "/index.html", "text/html"},
        // The .html attempt and the type both come from the path, not the answering key.
        ServeCase{"/assets/copy-a.txt", "/assets/copy-a.txt", "text/plain"},
        ServeCase{"/broken.html", "/broken.html", "text/html"},
        ServeCase{"/broken", "/broken.html", "text/html"}));

TEST(ServeAsset, HtmlBodiesAreMadeValidUtf8)
{
    const AssetTable table(fixture_table_data());
    const ServedAsset served = serve_asset(table, "/broken.html");
    EXPECT_EQ(text_of(served.body),
        "<!DOCTYPE html>\n<p>caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD ok \xC3\xA9</p>\n");
}

TEST(ServeAsset, OnlyHtmlRequestsAreConverted)
{
    // "/broken" answers with /broken.html, but the request does not end in ".html": the bytes
    // are passed through as packed.
    const AssetTable table(fixture_table_data());
    const ServedAsset served = serve_asset(table, "/broken");
    EXPECT_EQ(served.key, "/broken.html");
    EXPECT_EQ(served.body, table.lookup("/broken.html"));
}

TEST(ServeAsset, TableWithoutIndexAnswersNothing)
{
    const std::uint32_t displacements[2] = {0, 0};
    const PackedTableData data{nullptr, 0, displacements, 1, nullptr, 0, 0};
    const ServedAsset served = serve_asset(AssetTable(data), "/anything.js");
    EXPECT_EQ(served.key, "");
    EXPECT_TRUE(served.body.empty());
    EXPECT_EQ(served.content_type, "text/javascript");
}

struct SniffCase {
    std::string_view bytes;
    std::string_view type;
};

void PrintTo(const SniffCase& c, std::ostream* out)
{
    *out << printable(c.bytes);
}

class Sniff : public testing::TestWithParam<SniffCase> {};

TEST_P(Sniff, RecognisesTheSignature)
{
    EXPECT_EQ(sniff_content_type(bytes_of(GetParam().bytes)), GetParam().type);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(Signatures, Sniff,
    testing::Values(
        SniffCase{"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
        SniffCase{"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
        SniffCase{"GIF89a\x01\0\x01\0"sv, "image/gif"},
        SniffCase{"GIF87a"sv, "image/gif"},
        SniffCase{"RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
        SniffCase{"BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"sv, "image/bmp"},
        SniffCase{"\0\0\x01\0\x01\0\x10\x10"sv, "image/vnd.microsoft.icon"},
        SniffCase{"wOFF\0\x01\0\0"sv, "application/font-woff"},
        SniffCase{"wOF2\0\x01\0\0"sv, "application/font-woff"},
        SniffCase{"\0\x01\0\0\0\x0F\0\x80"sv, "font/ttf"},
        SniffCase{"OTTO\0\x0B\0\x80"sv, "font/otf"},
        SniffCase{"\0asm\x01\0\0\0"sv, "application/wasm"},
        SniffCase{"PK\x03\x04\x14\0"sv, "application/zip"},
        SniffCase{"\x1F\x8B\x08\0"sv, "application/gzip"},
        SniffCase{"%PDF-1.7\n"sv, "application/pdf"},
        SniffCase{"ID3\x04\0\0"sv, "audio/mpeg"},
        SniffCase{"\xFF\xFB\x90\x64"sv, "audio/mpeg"},
        SniffCase{"OggS\0\x02"sv, "audio/ogg"},
        SniffCase{"RIFF\x24\0\0\0WAVEfmt "sv, "audio/x-wav"},
        SniffCase{"fLaC\0\0\0\x22"sv, "audio/x-flac"},
        SniffCase{"\0\0\0\x20" "ftypisom\0\0\x02\0"sv, "video/mp4"},
        SniffCase{"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
        SniffCase{"\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"sv, "video/x-matroska"},
        SniffCase{"\x7F" "ELF\x02\x01\x01"sv, "application/x-executable"},
        SniffCase{"<!DOCTYPE html>\n<html>"sv, "text/html"},
        SniffCase{"\xEF\xBB\xBF  \n<!doctype HTML><title>x"sv, "text/html"},
        SniffCase{"<HTML lang=en>"sv, "text/html"},
        SniffCase{"\t<html>"sv, "text/html"},
        SniffCase{"<?xml version=\"1.0\"?>"sv, "text/xml"},
        SniffCase{"#!/bin/sh\necho\n"sv, "application/x-sh"},
        // Nothing recognised: the extension decides.
        SniffCase{""sv, ""},
        SniffCase{"plain text"sv, ""},
        SniffCase{"{\"version\":3}"sv, ""},
        SniffCase{"<htmlish>"sv, ""},
        SniffCase{"<div>not a document</div>"sv, ""},
        SniffCase{"BMW is a word"sv, ""},
        SniffCase{"MZ is text too"sv, ""},
        SniffCase{"RIFF"sv, ""}));

TEST(Sniff, RecognisesPortableExecutables)
{
    std::vector<std::uint8_t> body(0x90, 0);
    body[0] = 'M';
    body[1] = 'Z';
    body[0x3C] = 0x80;
    body[0x80] = 'P';
    body[0x81] = 'E';
    EXPECT_EQ(sniff_content_type(body), "application/vnd.microsoft.portable-executable");
}

struct ExtensionCase {
    std::string_view path;
    std::string_view type;
};

void PrintTo(const ExtensionCase& c, std::ostream* out)
{
    *out << printable(c.path);
}

class Extension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(Extension, MapsToTheContentType)
{
    EXPECT_EQ(content_type_for_extension(GetParam().path), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Paths, Extension,
    testing::Values(ExtensionCase{"a.css", "text/css"}, ExtensionCase{"a.less", "text/css"},
        ExtensionCase{"a.sass", "text/css"}, ExtensionCase{"a.styl", "text/css"}, ExtensionCase{"a.csv", "text/csv"},
        ExtensionCase{"a.html", "text/html"}, ExtensionCase{"a.ico", "image/vnd.microsoft.icon"},
        ExtensionCase{"a.js", "text/javascript"}, ExtensionCase{"a.mjs", "text/javascript"},
        ExtensionCase{"a.json", "application/json"}, ExtensionCase{"a.jsonld", "application/ld+json"},
        ExtensionCase{"a.mp4", "video/mp4"}, ExtensionCase{"a.bin", "application/octet-stream"},
        ExtensionCase{"a.rtf", "application/rtf"}, ExtensionCase{"a.svg", "image/svg+xml"},
        ExtensionCase{"a.txt", "text/plain"}, ExtensionCase{"assets/app.js.map", "text/html"},
        ExtensionCase{"a.png", "text/html"}, ExtensionCase{"a.JS", "text/html"}, ExtensionCase{"a.", "text/html"},
        ExtensionCase{"noextension", "text/html"}, ExtensionCase{"", "text/html"},
        ExtensionCase{"dir.v2/file", "text/html"}));

} // namespace
} // namespace vostral::assets
