#include "updater/updater_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vostral::updater {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndOfDirectorySize = 22;
// A release installer is far smaller; this only keeps a damaged size field from asking for
// gigabytes before the data is even looked at.
constexpr std::uint32_t kMaxEntrySize = 0x7fffffff;

constexpr std::string_view kDebMagic = "!<arch>\ndebian-binary";
constexpr std::string_view kElfMagic = "\x7f" "ELF";

std::uint16_t read16(std::string_view data, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
}

std::uint32_t read32(std::string_view data, std::size_t at)
{
    return static_cast<std::uint32_t>(read16(data, at)) | (static_cast<std::uint32_t>(read16(data, at + 2)) << 16);
}

Error zip_error(std::string_view why) { return make_error("invalid ZIP archive: " + std::string(why)); }

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
                          return lower(a) == lower(b);
                      });
}

// The last path component (either separator), or "" for a folder entry.
std::string_view base_name(std::string_view name)
{
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

ErrorOr<std::string> inflate_raw(std::string_view compressed, std::uint32_t expected_size)
{
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return zip_error("the inflater could not start");
    std::string out(expected_size, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&stream, Z_FINISH);
    // A stream that decodes to more than the recorded size stops with the output full.
    if ((status == Z_BUF_ERROR || status == Z_OK) && stream.avail_out == 0) {
        unsigned char probe = 0;
        stream.next_out = &probe;
        stream.avail_out = 1;
        status = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0) {
            inflateEnd(&stream);
            return zip_error("an entry is larger than its recorded size");
        }
    }
    const auto produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return zip_error("an entry's compressed data is damaged");
    if (produced != expected_size)
        return zip_error("an entry's size does not match its record");
    return out;
}

// Creates and fills a file, failing if it already exists, and leaves it with `mode`.
ErrorOr<void> write_new_file(const fs::path& path, std::string_view content, int existing_fd = -1)
{
    const int fd = existing_fd >= 0 ? existing_fd : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        std::error_code ignored;
        fs::remove(path, ignored);
        return make_error("could not write the installer " + path.string() + ": " +
                          std::generic_category().message(error));
    };
    if (fd < 0)
        return fail(errno);
    if (::fchmod(fd, 0700) != 0)
        return fail(errno);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove(path, ignored);
        return make_error("could not write the installer " + path.string() + ": " +
                          std::generic_category().message(error));
    }
    return {};
}

ErrorOr<fs::path> write_temporary_file(const fs::path& temp_root, std::string_view suffix, std::string_view content)
{
    std::string pattern = (temp_root / "vostral-installer-XXXXXX").string() + std::string(suffix);
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return make_error("could not create a temporary file in " + temp_root.string() + ": " +
                          std::generic_category().message(errno));
    }
    fs::path path(pattern);
    TRY(write_new_file(path, content, fd));
    return path;
}

struct ChosenEntry {
    InstallerKind kind;
    std::string file_name;
    std::string content;
};

ErrorOr<std::optional<ChosenEntry>> choose_zip_entry(std::string_view archive)
{
    const std::vector<ZipEntry> entries = TRY(read_zip_directory(archive));
    auto is_file = [](const ZipEntry& entry) {
        const std::string_view name = base_name(entry.name);
        return !name.empty() && name != "." && name != "..";
    };
    for (const ZipEntry& entry : entries) {
        if (!is_file(entry) || !ends_with_ignoring_case(entry.name, ".deb"))
            continue;
        std::string content = TRY(read_zip_entry(archive, entry));
        if (classify_package(content) == PackageFormat::Deb) {
            // The package tools recognise a package file by a lower-case ".deb" ending.
            std::string_view name = base_name(entry.name);
            name.remove_suffix(4);
            return std::optional<ChosenEntry>(
                ChosenEntry{InstallerKind::Deb, std::string(name) + ".deb", std::move(content)});
        }
    }
    for (const ZipEntry& entry : entries) {
        if (!is_file(entry))
            continue;
        std::string content = TRY(read_zip_entry(archive, entry));
        if (classify_package(content) == PackageFormat::Elf)
            return std::optional<ChosenEntry>(
                ChosenEntry{InstallerKind::Executable, std::string(base_name(entry.name)), std::move(content)});
    }
    return std::optional<ChosenEntry>();
}

std::string join(const std::vector<std::string>& parts)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0)
            text += ' ';
        text += parts[i];
    }
    return text;
}

// Configured installer arguments go in as written; an empty one would only add a second space.
void append_extra(std::vector<std::string>& parts, const std::vector<std::string>& extra)
{
    for (const std::string& argument : extra) {
        if (!argument.empty())
            parts.push_back(argument);
    }
}

std::string double_quotes(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out;
}

} // namespace

PackageFormat classify_package(std::string_view body)
{
    if (body.starts_with("PK\x03\x04") || body.starts_with("PK\x05\x06") || body.starts_with("PK\x07\x08") ||
        body.starts_with("PK00PK\x03\x04"))
        return PackageFormat::Zip;
    if (body.starts_with(kDebMagic))
        return PackageFormat::Deb;
    if (body.starts_with(kElfMagic))
        return PackageFormat::Elf;
    if (body.starts_with("MZ"))
        return PackageFormat::Nsis;
    if (body.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return PackageFormat::Msi;
    return PackageFormat::Unknown;
}

bool is_safe_zip_entry_name(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    if (name.find('\0') != std::string_view::npos)
        return false;
    // "C:..." is absolute on Windows, where the same archive may be unpacked.
    if (name.size() >= 2 && name[1] == ':')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
        const std::string_view component = name.substr(start, length);
        if (component == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

ErrorOr<std::vector<ZipEntry>> read_zip_directory(std::string_view archive)
{
    if (archive.size() < kEndOfDirectorySize)
        return zip_error("too short");
    // The end record sits at the very end, followed only by a comment of up to 65535 bytes.
    std::optional<std::size_t> end_record;
    const std::size_t longest_tail = kEndOfDirectorySize + 0xffff;
    const std::size_t lowest = archive.size() > longest_tail ? archive.size() - longest_tail : 0;
    for (std::size_t at = archive.size() - kEndOfDirectorySize + 1; at-- > lowest;) {
        if (read32(archive, at) == kEndOfDirectorySignature &&
            at + kEndOfDirectorySize + read16(archive, at + 20) <= archive.size()) {
            end_record = at;
            break;
        }
    }
    if (!end_record)
        return zip_error("no end of central directory record");
    const std::size_t end = *end_record;
    const std::uint16_t disk = read16(archive, end + 4);
    const std::uint16_t directory_disk = read16(archive, end + 6);
    const std::uint16_t entries_here = read16(archive, end + 8);
    const std::uint16_t entry_count = read16(archive, end + 10);
    const std::uint32_t directory_size = read32(archive, end + 12);
    const std::uint32_t directory_offset = read32(archive, end + 16);
    if (disk != 0 || directory_disk != 0 || entries_here != entry_count)
        return zip_error("split archives are not supported");
    if (entry_count == 0xffff || directory_size == 0xffffffff || directory_offset == 0xffffffff)
        return zip_error("ZIP64 archives are not supported");
    // Bytes in front of the archive (a spanning marker, a stub) shift every recorded offset.
    if (static_cast<std::uint64_t>(directory_offset) + directory_size > end)
        return zip_error("the central directory lies outside the archive");
    const std::uint64_t shift = end - (static_cast<std::uint64_t>(directory_offset) + directory_size);

    std::vector<ZipEntry> entries;
    std::size_t at = static_cast<std::size_t>(directory_offset + shift);
    const std::size_t directory_end = at + directory_size;
    for (std::uint16_t i = 0; i < entry_count; ++i) {
        if (at + kCentralHeaderSize > directory_end || read32(archive, at) != kCentralHeaderSignature)
            return zip_error("damaged central directory");
        ZipEntry entry;
        entry.flags = read16(archive, at + 8);
        entry.method = read16(archive, at + 10);
        entry.crc32 = read32(archive, at + 16);
        entry.compressed_size = read32(archive, at + 20);
        entry.uncompressed_size = read32(archive, at + 24);
        const std::uint16_t name_length = read16(archive, at + 28);
        const std::uint16_t extra_length = read16(archive, at + 30);
        const std::uint16_t comment_length = read16(archive, at + 32);
        const std::uint32_t local_offset = read32(archive, at + 42);
        const std::size_t record_end = at + kCentralHeaderSize + name_length + extra_length + comment_length;
        if (record_end > directory_end)
            return zip_error("damaged central directory");
        if (entry.compressed_size == 0xffffffff || entry.uncompressed_size == 0xffffffff || local_offset == 0xffffffff)
            return zip_error("ZIP64 archives are not supported");
        entry.name = std::string(archive.substr(at + kCentralHeaderSize, name_length));
        if (!is_safe_zip_entry_name(entry.name))
            return make_error("the update archive holds an unsafe entry name: " + entry.name);
        entry.local_header_offset = local_offset + shift;
        entries.push_back(std::move(entry));
        at = record_end;
    }
    return entries;
}

ErrorOr<std::string> read_zip_entry(std::string_view archive, const ZipEntry& entry)
{
    if (entry.flags & 0x0001)
        return zip_error("encrypted entries are not supported");
    if (entry.method != 0 && entry.method != 8)
        return zip_error("compression method " + std::to_string(entry.method) + " is not supported");
    if (entry.uncompressed_size > kMaxEntrySize)
        return zip_error("an entry is too large");
    if (entry.local_header_offset + kLocalHeaderSize > archive.size())
        return zip_error("damaged local header");
    const auto header = static_cast<std::size_t>(entry.local_header_offset);
    if (read32(archive, header) != kLocalHeaderSignature)
        return zip_error("damaged local header");
    const std::uint64_t data_start =
        std::uint64_t(header) + kLocalHeaderSize + read16(archive, header + 26) + read16(archive, header + 28);
    if (data_start + entry.compressed_size > archive.size())
        return zip_error("an entry runs past the end of the archive");
    const std::string_view data = archive.substr(static_cast<std::size_t>(data_start), entry.compressed_size);

    std::string content;
    if (entry.method == 0) {
        if (entry.compressed_size != entry.uncompressed_size)
            return zip_error("a stored entry's sizes differ");
        content = std::string(data);
    } else {
        content = TRY(inflate_raw(data, entry.uncompressed_size));
    }
    // zlib's crc32 takes at most a uInt per call.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t done = 0; done < content.size();) {
        const std::size_t chunk = std::min<std::size_t>(content.size() - done, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(content.data() + done), static_cast<uInt>(chunk));
        done += chunk;
    }
    if (crc != entry.crc32)
        return zip_error("an entry's checksum does not match");
    return content;
}

ErrorOr<PreparedInstaller> prepare_installer(std::string_view body, const fs::path& temp_root)
{
    switch (classify_package(body)) {
    case PackageFormat::Deb: {
        fs::path path = TRY(write_temporary_file(temp_root, ".deb", body));
        return PreparedInstaller{InstallerKind::Deb, std::move(path)};
    }
    case PackageFormat::Elf: {
        fs::path path = TRY(write_temporary_file(temp_root, "", body));
        return PreparedInstaller{InstallerKind::Executable, std::move(path)};
    }
    case PackageFormat::Zip: {
        auto chosen = TRY(choose_zip_entry(body));
        if (!chosen)
            return make_error(std::string(kInvalidBinaryFormatError));
        std::string pattern = (temp_root / "vostral-updater-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return make_error("could not create a temporary folder in " + temp_root.string() + ": " +
                              std::generic_category().message(errno));
        }
        fs::path path = fs::path(pattern) / chosen->file_name;
        if (auto written = write_new_file(path, chosen->content); written.is_error()) {
            std::error_code ignored;
            fs::remove(pattern, ignored);
            return written.release_error();
        }
        return PreparedInstaller{chosen->kind, std::move(path)};
    }
    case PackageFormat::Nsis:
    case PackageFormat::Msi:
    case PackageFormat::Unknown:
        break;
    }
    return make_error(std::string(kInvalidBinaryFormatError));
}

ErrorOr<PreparedInstaller> prepare_installer(std::string_view body)
{
    std::error_code error;
    fs::path temp_root = fs::temp_directory_path(error);
    if (error)
        return make_error("could not find the temporary folder: " + error.message());
    return prepare_installer(body, temp_root);
}

std::string quote_installer_argument(std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted(1, '"');
    quoted += double_quotes(argument);
    quoted += '"';
    return quoted;
}

std::string nsis_arguments(WindowsInstallMode mode, const std::vector<std::string>& program_args,
                           const std::vector<std::string>& extra)
{
    std::vector<std::string> parts;
    if (mode == WindowsInstallMode::Passive)
        parts = {"/P", "/R"};
    else if (mode == WindowsInstallMode::Quiet)
        parts = {"/S", "/R"};
    parts.push_back("/UPDATE");
    parts.push_back("/ARGS");
    for (const std::string& argument : program_args)
        parts.push_back(quote_installer_argument(argument));
    append_extra(parts, extra);
    return join(parts);
}

std::string msi_arguments(std::string_view package, WindowsInstallMode mode,
                          const std::vector<std::string>& program_args, const std::vector<std::string>& extra)
{
    std::vector<std::string> parts = {"/i", quote_installer_argument(package)};
    switch (mode) {
    case WindowsInstallMode::Passive:
        parts.push_back("/passive");
        break;
    case WindowsInstallMode::Quiet:
        parts.push_back("/quiet");
        break;
    case WindowsInstallMode::BasicUi:
        parts.push_back("/qb+");
        break;
    }
    parts.push_back("/promptrestart");
    append_extra(parts, extra);
    parts.push_back("AUTOLAUNCHAPP=True");
    // The program's arguments as one command line, whose quotation marks are doubled again to sit
    // inside the quoted property value.
    std::vector<std::string> quoted;
    for (const std::string& argument : program_args)
        quoted.push_back(quote_installer_argument(argument));
    parts.push_back("LAUNCHAPPARGS=\"" + double_quotes(join(quoted)) + "\"");
    return join(parts);
}

std::string msiexec_path(const std::optional<std::string>& system_root)
{
    if (!system_root)
        return "msiexec.exe";
    return *system_root + "\\System32\\msiexec.exe";
}

} // namespace vostral::updater
