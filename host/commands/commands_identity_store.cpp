#include "commands/commands_identity_store.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "core/core_utf8.h"
#include "core/core_files.h"

namespace vostral::commands {

namespace {

constexpr const char* meta_file_name = "identity-meta.json";

std::optional<std::filesystem::path> home_dir()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::filesystem::path(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[16384];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

} // namespace

ErrorOr<std::filesystem::path> data_home_dir()
{
    // Only an absolute value counts; a relative one is to be ignored.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/')
        return std::filesystem::path(data_home);
    auto home = home_dir();
    if (!home)
        return make_error("unknown path");
    return *home / ".local" / "share";
}

ErrorOr<std::filesystem::path> app_data_dir(std::string_view identifier)
{
    std::filesystem::path dir = TRY(data_home_dir()) / std::filesystem::path(identifier);
    TRY(core::create_private_dirs(dir));
    return dir;
}

ErrorOr<std::filesystem::path> identity_meta_path(std::string_view identifier)
{
    return TRY(app_data_dir(identifier)) / meta_file_name;
}

std::optional<std::string> identity_meta_get(std::string_view identifier)
{
    auto path = identity_meta_path(identifier);
    if (path.is_error())
        return std::nullopt;
    auto text = read_whole_file(path.value());
    if (!text || !core::is_valid_utf8(*text))
        return std::nullopt;
    return text;
}

ErrorOr<void> identity_meta_set(std::string_view identifier, std::string_view meta)
{
    auto path = TRY(identity_meta_path(identifier));
    return core::replace_file(path, meta, 0600);
}

} // namespace vostral::commands
