#include "platform/platform_autostart.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "core/core_files.h"

namespace vostral::platform {

namespace {

using core::os_error;

std::filesystem::path home_dir()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

// The file's text, or nothing when it does not exist.
ErrorOr<std::optional<std::string>> read_file(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return os_error(errno);
    }
    std::string text;
    char buffer[4096];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int error_number = errno;
            ::close(fd);
            return os_error(error_number);
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

// A string value of a desktop file: backslashes and the characters that would end or bend
// the line are escaped.
std::string escape_string_value(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::filesystem::path default_autostart_dir()
{
    // Relative values of the variable are to be ignored.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/')
        return std::filesystem::path(config_home) / "autostart";
    return home_dir() / ".config" / "autostart";
}

std::string desktop_exec_value(std::string_view executable)
{
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A literal percent sign would otherwise start a field code.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escape_string_value(quoted);
}

XdgAutostart::XdgAutostart(std::filesystem::path autostart_dir, std::string product_name,
                           std::string executable_path)
    : m_dir(std::move(autostart_dir))
    , m_product_name(std::move(product_name))
    , m_executable_path(std::move(executable_path))
    , m_entry_path(m_dir / (m_product_name + ".desktop"))
{
}

ErrorOr<void> XdgAutostart::enable()
{
    TRY(core::create_private_dirs(m_dir));
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + escape_string_value(m_product_name) +
                        "\nExec=" + desktop_exec_value(m_executable_path) + "\nX-GNOME-Autostart-enabled=true\n";
    return core::replace_file(m_entry_path, entry, 0644);
}

ErrorOr<void> XdgAutostart::disable()
{
    if (::unlink(m_entry_path.c_str()) != 0 && errno != ENOENT)
        return os_error(errno);
    return {};
}

ErrorOr<bool> XdgAutostart::is_enabled()
{
    auto text = TRY(read_file(m_entry_path));
    if (!text)
        return false;
    // Desktops honour either key to switch an entry off without deleting it.
    bool switched_off = text->find("Hidden=true") != std::string::npos ||
                        text->find("X-GNOME-Autostart-enabled=false") != std::string::npos;
    return !switched_off;
}

} // namespace vostral::platform
