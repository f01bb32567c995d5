#include "updater/updater_installer.h"

#include <gtest/gtest.h>

#include "core/core_test_temp_dir.h"
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace vostral::updater {
namespace {

namespace fs = std::filesystem;

const std::string kDeb = std::string("!<arch>\ndebian-binary   1767322800  0     0     100644  4         `\n2.0\n");
const std::string kElf = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + "stand-in executable";

// Each test's own folder.
class InstallerDir : public test::TempDir {
public:
    InstallerDir() : test::TempDir("vostral-updater-test") {}
};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

unsigned permissions_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// --- A small ZIP writer for the tests ---------------------------------------------------------

void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

std::string deflate_raw(const std::string& data)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::uint32_t crc_of(const std::string& data)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct TestEntry {
    std::string name;
    std::string content;
    bool deflated = false;
    // Deliberate damage.
    std::uint16_t flags = 0;
    std::optional<std::uint16_t> method = std::nullopt;
    std::optional<std::uint32_t> crc = std::nullopt;
    std::optional<std::uint32_t> uncompressed_size = std::nullopt;
};

// Offsets are recorded relative to the archive itself, so `prefix` bytes shift them the way a
// spanning marker or a stub does.
std::string build_zip(const std::vector<TestEntry>& entries, const std::string& prefix = "")
{
    std::string body;
    std::string directory;
    for (const TestEntry& entry : entries) {
        const std::string data = entry.deflated ? deflate_raw(entry.content) : entry.content;
        const std::uint16_t method = entry.method.value_or(entry.deflated ? 8 : 0);
        const std::uint32_t crc = entry.crc.value_or(crc_of(entry.content));
        const std::uint32_t size = entry.uncompressed_size.value_or(static_cast<std::uint32_t>(entry.content.size()));
        const auto offset = static_cast<std::uint32_t>(body.size());

        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, entry.flags);
        put16(body, method);
        put32(body, 0);  // time and date
        put32(body, crc);
        put32(body, static_cast<std::uint32_t>(data.size()));
        put32(body, size);
        put16(body, static_cast<std::uint32_t>(entry.name.size()));
        put16(body, 0);
        body += entry.name;
        body += data;

        put32(directory, 0x02014b50);
        put16(directory, 0x0314);  // made by Unix
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0100755u << 16);
        put32(directory, offset);
        directory += entry.name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(body.size());
    body += directory;
    put32(body, 0x06054b50);
    put16(body, 0);
    put16(body, 0);
    put16(body, static_cast<std::uint32_t>(entries.size()));
    put16(body, static_cast<std::uint32_t>(entries.size()));
    put32(body, static_cast<std::uint32_t>(directory.size()));
    put32(body, directory_offset);
    put16(body, 0);
    return prefix + body;
}

// --- Classification ---------------------------------------------------------------------------

TEST(UpdaterInstaller, ClassifiesByFirstBytes)
{
    struct Case {
        std::string body;
        PackageFormat format;
    };
    const std::vector<Case> cases = {
        {std::string("PK\x03\x04rest", 8), PackageFormat::Zip},
        {std::string("PK\x05\x06", 4), PackageFormat::Zip},
        {std::string("PK\x07\x08", 4), PackageFormat::Zip},
        {std::string("PK00PK\x03\x04", 8), PackageFormat::Zip},
        {std::string("PK00PK\x05\x06", 8), PackageFormat::Unknown},
        {std::string("PK\x01\x02", 4), PackageFormat::Unknown},
        {kDeb, PackageFormat::Deb},
        {"!<arch>\nother-member", PackageFormat::Unknown},
        {kElf, PackageFormat::Elf},
        {"\x7f" "EL", PackageFormat::Unknown},
        {"MZ\x90\x00", PackageFormat::Nsis},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), PackageFormat::Msi},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), PackageFormat::Unknown},
        {"#!/bin/sh\n", PackageFormat::Unknown},
        {"", PackageFormat::Unknown},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(classify_package(cases[i].body), cases[i].format);
    }
}

// --- Preparing plain files --------------------------------------------------------------------

TEST(UpdaterInstaller, WritesADebianPackage)
{
    InstallerDir temp;
    auto prepared = prepare_installer(kDeb, temp.path());
    ASSERT_TRUE(prepared.has_value()) << prepared.error().text;
    EXPECT_EQ(prepared.value().kind, InstallerKind::Deb);
    const fs::path& path = prepared.value().path;
    EXPECT_EQ(path.parent_path(), temp.path());
    EXPECT_TRUE(path.filename().string().starts_with("vostral-installer-"));
    EXPECT_EQ(path.extension(), ".deb");
    EXPECT_EQ(read_file(path), kDeb);
    EXPECT_EQ(permissions_of(path), 0700u);
}

TEST(UpdaterInstaller, WritesAnExecutable)
{
    InstallerDir temp;
    auto prepared = prepare_installer(kElf, temp.path());
    ASSERT_TRUE(prepared.has_value()) << prepared.error().text;
    EXPECT_EQ(prepared.value().kind, InstallerKind::Executable);
    EXPECT_TRUE(prepared.value().path.filename().string().starts_with("vostral-installer-"));
    EXPECT_EQ(read_file(prepared.value().path), kElf);
    EXPECT_EQ(permissions_of(prepared.value().path), 0700u);
}

TEST(UpdaterInstaller, EachPreparationGetsItsOwnFile)
{
    InstallerDir temp;
    auto first = prepare_installer(kDeb, temp.path());
    auto second = prepare_installer(kDeb, temp.path());
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(first.value().path, second.value().path);
}

TEST(UpdaterInstaller, RefusesOtherFormats)
{
    InstallerDir temp;
    for (const std::string& body :
         {std::string("MZ\x90\x00", 4), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), std::string("#!/bin/sh\n"),
          std::string(), build_zip({{"notes.txt", "hello"}}), build_zip({}), build_zip({{"setup.exe", "MZ\x90"}})}) {
        auto prepared = prepare_installer(body, temp.path());
        ASSERT_TRUE(prepared.is_error());
        EXPECT_EQ(prepared.error().text, "invalid updater binary format");
    }
    EXPECT_TRUE(temp.children().empty());
}

TEST(UpdaterInstaller, WriteFailureIsReported)
{
    auto prepared = prepare_installer(kDeb, "/nonexistent-vostral-folder");
    ASSERT_TRUE(prepared.is_error());
    EXPECT_TRUE(prepared.error().text.starts_with("could not create a temporary file in /nonexistent-vostral-folder: "))
        << prepared.error().text;
}

// --- ZIP archives -----------------------------------------------------------------------------

struct ZipCase {
    const char* name;
    std::vector<TestEntry> entries;
    std::string prefix;
    InstallerKind kind;
    const char* file_name;
    std::string content;
};

TEST(UpdaterInstaller, UnpacksTheInstallerFromAnArchive)
{
    const std::vector<ZipCase> cases = {
        {"stored package", {{"vostral_1.13.0_amd64.deb", kDeb}}, "", InstallerKind::Deb, "vostral_1.13.0_amd64.deb", kDeb},
        {"deflated package", {{"vostral.deb", kDeb, true}}, "", InstallerKind::Deb, "vostral.deb", kDeb},
        {"deflated executable", {{"bin/vostral", kElf, true}}, "", InstallerKind::Executable, "vostral", kElf},
        {"package preferred over an earlier executable",
         {{"vostral", kElf}, {"README", "text"}, {"pkg/vostral.DEB", kDeb, true}},
         "",
         InstallerKind::Deb,
         "vostral.deb",
         kDeb},
        {"a .deb name without a package inside is passed over",
         {{"fake.deb", "not a package"}, {"dir/", ""}, {"vostral", kElf, true}},
         "",
         InstallerKind::Executable,
         "vostral",
         kElf},
        {"first executable wins", {{"a", kElf + "1"}, {"b", kElf + "2"}}, "", InstallerKind::Executable, "a", kElf + "1"},
        {"spanning marker in front", {{"vostral.deb", kDeb}}, "PK00", InstallerKind::Deb, "vostral.deb", kDeb},
        {"empty deflated neighbour", {{"empty.txt", "", true}, {"vostral.deb", kDeb, true}}, "", InstallerKind::Deb,
         "vostral.deb", kDeb},
        {"large deflated executable", {{"vostral", kElf + std::string(300000, 'z'), true}}, "",
         InstallerKind::Executable, "vostral", kElf + std::string(300000, 'z')},
    };
    for (const ZipCase& test : cases) {
        SCOPED_TRACE(test.name);
        InstallerDir temp;
        const std::string archive = build_zip(test.entries, test.prefix);
        ASSERT_EQ(classify_package(archive), PackageFormat::Zip);
        auto prepared = prepare_installer(archive, temp.path());
        ASSERT_TRUE(prepared.has_value()) << prepared.error().text;
        EXPECT_EQ(prepared.value().kind, test.kind);
        const fs::path& path = prepared.value().path;
        EXPECT_EQ(path.filename(), test.file_name);
        const fs::path folder = path.parent_path();
        EXPECT_EQ(folder.parent_path(), temp.path());
        const std::string folder_name = folder.filename().string();
        ASSERT_TRUE(folder_name.starts_with("vostral-updater-")) << folder_name;
        EXPECT_EQ(folder_name.size(), std::string("vostral-updater-").size() + 6);
        EXPECT_EQ(permissions_of(folder), 0700u);
        EXPECT_EQ(permissions_of(path), 0700u);
        EXPECT_EQ(read_file(path), test.content);
        // Only the chosen entry is written.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

TEST(UpdaterInstaller, RefusesDamagedArchives)
{
    struct Case {
        const char* name;
        std::string archive;
        const char* text;
    };
    std::string truncated = build_zip({{"vostral.deb", kDeb}});
    truncated.erase(10, 30);
    const std::vector<Case> cases = {
        {"wrong checksum", build_zip({{"vostral.deb", kDeb, false, 0, std::nullopt, 0x12345678u}}),
         "invalid ZIP archive: an entry's checksum does not match"},
        {"encrypted", build_zip({{"vostral.deb", kDeb, false, 0x0001}}),
         "invalid ZIP archive: encrypted entries are not supported"},
        {"unknown method", build_zip({{"vostral.deb", kDeb, false, 0, std::uint16_t(12)}}),
         "invalid ZIP archive: compression method 12 is not supported"},
        {"stored sizes differ",
         build_zip({{"vostral.deb", kDeb, false, 0, std::nullopt, std::nullopt, std::uint32_t(kDeb.size() + 1)}}),
         "invalid ZIP archive: a stored entry's sizes differ"},
        {"inflates past its size",
         build_zip({{"vostral.deb", kDeb, true, 0, std::nullopt, std::nullopt, std::uint32_t(kDeb.size() - 1)}}),
         "invalid ZIP archive: an entry is larger than its recorded size"},
        {"inflates short of its size",
         build_zip({{"vostral.deb", kDeb, true, 0, std::nullopt, std::nullopt, std::uint32_t(kDeb.size() + 1)}}),
         "invalid ZIP archive: an entry's size does not match its record"},
        {"not a deflate stream", build_zip({{"vostral.deb", kDeb, false, 0, std::uint16_t(8)}}),
         "invalid ZIP archive: an entry's compressed data is damaged"},
        {"cut in the middle", truncated, "invalid ZIP archive: the central directory lies outside the archive"},
        {"only a local header", std::string("PK\x03\x04", 4) + std::string(40, '\0'),
         "invalid ZIP archive: no end of central directory record"},
        {"too short", std::string("PK\x03\x04", 4), "invalid ZIP archive: too short"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        InstallerDir temp;
        auto prepared = prepare_installer(test.archive, temp.path());
        ASSERT_TRUE(prepared.is_error());
        EXPECT_EQ(prepared.error().text, test.text);
        EXPECT_TRUE(temp.children().empty());
    }
}

TEST(UpdaterInstaller, RefusesUnsafeEntryNames)
{
    for (const char* name : {"../vostral.deb", "/tmp/vostral.deb", "a/../../vostral.deb", "..\\vostral.deb",
                             "C:\\vostral.deb", "\\vostral.deb", "a/.."}) {
        SCOPED_TRACE(name);
        InstallerDir temp;
        auto prepared = prepare_installer(build_zip({{"ok.deb", kDeb}, {name, kDeb}}), temp.path());
        ASSERT_TRUE(prepared.is_error());
        EXPECT_EQ(prepared.error().text, std::string("the update archive holds an unsafe entry name: ") + name);
        EXPECT_TRUE(temp.children().empty());
    }
}

TEST(UpdaterInstaller, EntryNameSafety)
{
    struct Case {
        std::string name;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"vostral.deb", true},   {"dist/vostral.deb", true}, {"a/./b", true},        {"..deb", true},
        {"a..b/c", true},        {"dir/", true},             {"", false},            {"..", false},
        {"../x", false},         {"a/../b", false},          {"a\\..\\b", false},    {"/x", false},
        {"\\x", false},          {"C:x", false},             {"x/..", false},        {std::string("a\0b", 3), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(is_safe_zip_entry_name(test.name), test.safe);
    }
}

TEST(UpdaterInstaller, ReadsTheDirectory)
{
    const std::string archive = build_zip({{"a.txt", "alpha"}, {"b/c.bin", std::string(1000, 'c'), true}});
    auto entries = read_zip_directory(archive);
    ASSERT_TRUE(entries.has_value()) << entries.error().text;
    ASSERT_EQ(entries.value().size(), 2u);
    EXPECT_EQ(entries.value()[0].name, "a.txt");
    EXPECT_EQ(entries.value()[0].method, 0);
    EXPECT_EQ(entries.value()[1].name, "b/c.bin");
    EXPECT_EQ(entries.value()[1].method, 8);
    EXPECT_LT(entries.value()[1].compressed_size, 1000u);
    auto first = read_zip_entry(archive, entries.value()[0]);
    auto second = read_zip_entry(archive, entries.value()[1]);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(first.value(), "alpha");
    EXPECT_EQ(second.value(), std::string(1000, 'c'));
}

// --- Windows installer command lines ----------------------------------------------------------

TEST(UpdaterInstaller, NsisArguments)
{
    struct Case {
        WindowsInstallMode mode;
        std::vector<std::string> program_args;
        std::vector<std::string> extra;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {WindowsInstallMode::Passive, {}, {}, "/P /R /UPDATE /ARGS"},
        {WindowsInstallMode::Quiet, {}, {}, "/S /R /UPDATE /ARGS"},
        {WindowsInstallMode::BasicUi, {}, {}, "/UPDATE /ARGS"},
        {WindowsInstallMode::Passive, {"--minimized"}, {}, "/P /R /UPDATE /ARGS --minimized"},
        {WindowsInstallMode::Passive,
         {"--profile", "C:\\Users\\A B\\data", "say \"hi\"", ""},
         {"/D=C:\\Vostral"},
         "/P /R /UPDATE /ARGS --profile \"C:\\Users\\A B\\data\" \"say \"\"hi\"\"\" \"\" /D=C:\\Vostral"},
        {WindowsInstallMode::BasicUi, {}, {"/NCRC", "", "/X"}, "/UPDATE /ARGS /NCRC /X"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nsis_arguments(cases[i].mode, cases[i].program_args, cases[i].extra), cases[i].expected);
    }
}

TEST(UpdaterInstaller, MsiArguments)
{
    struct Case {
        std::string package;
        WindowsInstallMode mode;
        std::vector<std::string> program_args;
        std::vector<std::string> extra;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"C:\\Temp\\v.msi", WindowsInstallMode::Passive, {}, {},
         "/i C:\\Temp\\v.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {"C:\\Temp\\v.msi", WindowsInstallMode::Quiet, {}, {},
         "/i C:\\Temp\\v.msi /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {"C:\\Temp\\v.msi", WindowsInstallMode::BasicUi, {"--minimized"}, {},
         "/i C:\\Temp\\v.msi /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--minimized\""},
        {"C:\\Users\\A B\\Temp\\v.msi", WindowsInstallMode::Passive, {"--x", "a b", "q\"t"}, {"/norestart", "/l*v log"},
         "/i \"C:\\Users\\A B\\Temp\\v.msi\" /passive /promptrestart /norestart /l*v log AUTOLAUNCHAPP=True "
         "LAUNCHAPPARGS=\"--x \"\"a b\"\" \"\"q\"\"\"\"t\"\"\""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(msi_arguments(cases[i].package, cases[i].mode, cases[i].program_args, cases[i].extra),
                  cases[i].expected);
    }
}

TEST(UpdaterInstaller, QuotesInstallerArguments)
{
    struct Case {
        const char* argument;
        const char* quoted;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"}, {"a b", "\"a b\""}, {"tab\there", "\"tab\there\""}, {"q\"t", "\"q\"\"t\""}, {"", "\"\""},
        {"C:\\dir\\", "C:\\dir\\"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.argument);
        EXPECT_EQ(quote_installer_argument(test.argument), test.quoted);
    }
}

TEST(UpdaterInstaller, MsiexecPath)
{
    EXPECT_EQ(msiexec_path(std::string("C:\\Windows")), "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(msiexec_path(std::nullopt), "msiexec.exe");
}

} // namespace
} // namespace vostral::updater
