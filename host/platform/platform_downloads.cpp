#include "platform/platform_downloads.h"

#include <system_error>

#include "core/core_files.h"

namespace vostral::platform {

namespace fs = std::filesystem;

fs::path download_dir(const char* xdg_download_dir, const fs::path& home)
{
    if (xdg_download_dir != nullptr && *xdg_download_dir != '\0') {
        fs::path dir(xdg_download_dir);
        // GLib answers the home folder itself when user-dirs.dirs names no download folder;
        // dropping files loose in home is not what anyone expects from a download.
        if (dir.is_absolute() && (dir / "").lexically_normal() != (home / "").lexically_normal())
            return dir;
    }
    return home / "Downloads";
}

std::string safe_download_name(std::string_view suggested)
{
    if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    name.reserve(suggested.size());
    for (char c : suggested) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            name.push_back(c);
    }
    // A leading dot would hide the file; trailing blanks and dots confuse other systems.
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(name.begin());
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    if (name.empty())
        return "download";
    return name;
}

fs::path unused_download_path(const fs::path& dir, std::string_view name)
{
    fs::path candidate = dir / std::string(name);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error)))
        return candidate;
    const fs::path plain(name);
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (unsigned n = 1;; ++n) {
        candidate = dir / (stem + " (" + std::to_string(n) + ")" + extension);
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

ErrorOr<fs::path> prepare_download_path(const fs::path& dir, std::string_view suggested)
{
    std::error_code error;
    fs::create_directories(dir, error);
    if (error)
        return Error{"could not create the download folder " + dir.string() + ": " + core::os_error(error.value()).text};
    return unused_download_path(dir, safe_download_name(suggested));
}

} // namespace vostral::platform
