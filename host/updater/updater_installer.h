// What a verified download is, and how it becomes a file that can be installed.
//
// On Linux a release ships as a Debian package or as a single executable, either as it is or
// inside a ZIP archive. The Windows installer kinds are recognised (and refused here); their
// command lines stay as pure functions so that the rules are kept and tested.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_result.h"

namespace vostral::updater {

inline constexpr std::string_view kInvalidBinaryFormatError = "invalid updater binary format";

enum class PackageFormat { Zip, Deb, Elf, Nsis, Msi, Unknown };

// By the first bytes: ZIP ("PK" 03 04 / 05 06 / 07 08, or the spanned-archive marker
// "PK00" then "PK" 03 04), Debian package ("!<arch>\ndebian-binary"), ELF (7F "ELF"),
// NSIS (an "MZ" executable), MSI (the compound-file signature D0 CF 11 E0 A1 B1 1A E1).
[[nodiscard]] PackageFormat classify_package(std::string_view body);

// --- ZIP reading ------------------------------------------------------------------------------

struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated; others are refused when read
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;  // already corrected for bytes in front of the archive
};

// The central directory of an archive that is neither split nor ZIP64. Every entry name must be
// relative and free of ".." components; otherwise the whole archive is refused.
[[nodiscard]] ErrorOr<std::vector<ZipEntry>> read_zip_directory(std::string_view archive);

// One entry's bytes, stored or inflated, checked against the recorded size and CRC-32.
[[nodiscard]] ErrorOr<std::string> read_zip_entry(std::string_view archive, const ZipEntry& entry);

[[nodiscard]] bool is_safe_zip_entry_name(std::string_view name);

// --- Preparing the installer ------------------------------------------------------------------

enum class InstallerKind { Deb, Executable };

struct PreparedInstaller {
    InstallerKind kind = InstallerKind::Deb;
    std::filesystem::path path;  // mode 0700, in a place of its own under the temporary folder
};

// Writes the installer of a verified download under `temp_root` (the system's temporary folder
// by default):
//   - a Debian package: "vostral-installer-<random>.deb";
//   - an ELF executable: "vostral-installer-<random>";
//   - a ZIP archive: a new folder "vostral-updater-<random>" receiving, under its own base name
//     (a package's ".deb" ending in lower case), the first ".deb" entry that is a Debian package,
//     else the first entry that is an ELF executable.
// Anything else, or an archive holding neither, fails with kInvalidBinaryFormatError.
[[nodiscard]] ErrorOr<PreparedInstaller> prepare_installer(std::string_view body,
                                                           const std::filesystem::path& temp_root);
[[nodiscard]] ErrorOr<PreparedInstaller> prepare_installer(std::string_view body);

// --- Windows installer command lines ----------------------------------------------------------

enum class WindowsInstallMode { Passive, Quiet, BasicUi };

// One argument for an installer's command line: quoted when it is empty or holds white space or
// a quotation mark, each inner quotation mark doubled.
[[nodiscard]] std::string quote_installer_argument(std::string_view argument);

// "[/P /R | /S /R] /UPDATE /ARGS <program arguments, quoted> <extra arguments>", single spaces.
[[nodiscard]] std::string nsis_arguments(WindowsInstallMode mode, const std::vector<std::string>& program_args,
                                         const std::vector<std::string>& extra);

// "/i <package> </passive | /quiet | /qb+> /promptrestart <extra arguments> AUTOLAUNCHAPP=True
// LAUNCHAPPARGS="<program arguments>"", the property value's quotation marks doubled.
[[nodiscard]] std::string msi_arguments(std::string_view package, WindowsInstallMode mode,
                                        const std::vector<std::string>& program_args,
                                        const std::vector<std::string>& extra);

// "<SYSTEMROOT>\System32\msiexec.exe", or "msiexec.exe" when the variable is not set.
[[nodiscard]] std::string msiexec_path(const std::optional<std::string>& system_root);

} // namespace vostral::updater
