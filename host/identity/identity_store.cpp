#include "identity/identity_store.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/core_files.h"
#include "core/core_utf8.h"

namespace vostral::identity {

namespace {

constexpr const char* meta_file_name = "identity-meta.json";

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

ErrorOr<std::filesystem::path> identity_meta_path(std::string_view identifier)
{
    return TRY(core::app_data_dir(identifier)) / meta_file_name;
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

} // namespace vostral::identity
