/*
 * Replaces files atomically, creates private folders and finds the user's data folder through
 * POSIX calls. Both replace functions share replace_file_with and differ only in the callback that
 * fills the temporary file, while app_data_dir joins data_home_dir with create_private_dirs.
 * Errors travel up as ErrorOr values, and errno is read before a cleanup call such as close or
 * unlink can overwrite it. The order of steps in replace_file_with carries the atomicity and must
 * be kept.
 */
#include "core/core_files.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <vector>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vostral::core {

namespace {

// An empty HOME counts as unset. The result is empty when the password database gives no folder
// either.
std::optional<std::filesystem::path> home_dir()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::filesystem::path(home);
    // getpwuid_r puts the strings of the entry in this buffer, so `pw_dir` must be copied into a
    // path before the function returns.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves `found`
    // null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

// Eight random bytes become 16 hex digits, high half first: 0x2f gives "2f".
std::string random_suffix()
{
    unsigned char bytes[8] = {};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on until the array is full.
    while (filled < sizeof bytes) {
        ssize_t count = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // The bytes not filled stay zero. The suffix is then predictable but still usable,
            // since create_temporary refuses a name that exists.
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string suffix;
    for (unsigned char byte : bytes) {
        suffix += hex[byte >> 4];
        suffix += hex[byte & 0x0F];
    }
    return suffix;
}

// A temporary file beside `target`, created new and private.
ErrorOr<std::pair<int, std::filesystem::path>> create_temporary(const std::filesystem::path& target)
{
    // A name collision is only possible if the random source failed; try a few names anyway.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // For a target named "a.json" the name is ".a.json.<16 digits>.tmp". It stays in the
        // target's folder because rename cannot cross file systems.
        std::string name(1, '.');
        name += target.filename().string();
        name += '.';
        name += random_suffix();
        name += ".tmp";
        std::filesystem::path temporary = target.parent_path() / name;
        // O_EXCL makes open fail on an existing name, even a symbolic link, instead of writing
        // through it. The mode 0600 keeps the content private until fchmod sets the final one.
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return std::pair<int, std::filesystem::path>(fd, std::move(temporary));
        // Another name helps only against a collision; other errors would come back each time.
        if (errno != EEXIST)
            return os_error(errno);
    }
    return os_error(EEXIST);
}

// Syncing a file does not cover its name. The rename changes the folder, so that needs an fsync of
// its own.
ErrorOr<void> sync_folder(const std::filesystem::path& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return os_error(errno);
    int result = ::fsync(fd);
    // Saved now because close may change errno.
    int error_number = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename is as durable as they allow.
    if (result != 0 && error_number != EINVAL && error_number != ENOTSUP)
        return os_error(error_number);
    return {};
}

// Copies what is left to read of `in` to `out`.
ErrorOr<void> copy_all(int in, int out)
{
    char buffer[1 << 16];
    while (true) {
        ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (count == 0)
            return {};
        TRY(write_all(out, std::string_view(buffer, static_cast<std::size_t>(count))));
    }
}

// Closes the descriptor when it goes out of scope.
class FileDescriptor {
public:
    // Takes ownership of `fd`. A negative value is allowed, so the result of open can be wrapped
    // first and checked afterwards.
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    // A copy would close the same descriptor twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// The steps of replace_file, with the content written to the temporary file by `fill`.
template <class Fill>
ErrorOr<void> replace_file_with(const std::filesystem::path& target, mode_t mode, Fill&& fill)
{
    auto created = TRY(create_temporary(target));
    int fd = created.first;
    const std::filesystem::path& temporary = created.second;
    // The way out for failures up to the rename: it removes the temporary file. `close_fd` is
    // false once close has been called, because the number may by then belong to another file.
    auto fail = [&](Error error, bool close_fd) {
        if (close_fd)
            ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    };
    // The creation mode is narrowed by the umask; the file gets the mode it is meant to have.
    if (::fchmod(fd, mode) != 0)
        return fail(os_error(errno), true);
    // The descriptor is already open for writing, so even a `mode` without write permission does
    // not block the content.
    auto filled = fill(fd);
    if (filled.is_error())
        return fail(filled.release_error(), true);
    // Must come before the rename; otherwise a crash could leave the new name on content that
    // never reached the disk.
    if (::fsync(fd) != 0)
        return fail(os_error(errno), true);
    // close can still report a delayed write error, so it is checked before the old content is
    // given up.
    if (::close(fd) != 0)
        return fail(os_error(errno), false);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(os_error(errno), false);
    // An error from here comes after the rename: `target` already has the new content.
    return sync_folder(target.parent_path());
}

} // namespace

Error os_error(int error_number)
{
    return make_error(std::system_category().message(error_number) + " (os error " + std::to_string(error_number) +
                      ")");
}

ErrorOr<void> create_private_dirs(const std::filesystem::path& dir)
{
    std::filesystem::path current;
    bool created_last = false;
    // Grows `current` one component at a time: "/a/b" is handled as "/", "/a" and "/a/b".
    for (const auto& component : dir) {
        // A trailing separator shows up as an empty last component.
        if (component.empty())
            continue;
        current /= component;
        if (current == current.root_path())
            continue;
        // Trying mkdir first, instead of looking first, also copes with another process creating
        // the folder at the same moment.
        if (::mkdir(current.c_str(), 0700) == 0) {
            created_last = true;
            continue;
        }
        // Only the outcome for the last component may survive the loop, since it decides about the
        // chmod below.
        created_last = false;
        int error_number = errno;
        if (error_number != EEXIST)
            return os_error(error_number);
        struct stat status {};
        // EEXIST is also given for a plain file. stat follows symbolic links, so a link to a
        // folder is accepted.
        if (::stat(current.c_str(), &status) != 0)
            return os_error(errno);
        if (!S_ISDIR(status.st_mode))
            return os_error(ENOTDIR);
    }
    // The creation mode is narrowed by the umask; the folder must be usable and private anyway.
    if (created_last && ::chmod(dir.c_str(), 0700) != 0)
        return os_error(errno);
    return {};
}

ErrorOr<void> write_all(int fd, std::string_view bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        // Without this a write that makes no progress would keep the loop running forever.
        if (count == 0)
            return os_error(EIO);
        // After 4 of 10 bytes, the next write starts at offset 4 and asks for 6.
        written += static_cast<std::size_t>(count);
    }
    return {};
}

ErrorOr<void> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode)
{
    return replace_file_with(target, mode, [&](int fd) { return write_all(fd, bytes); });
}

ErrorOr<void> replace_file_with_copy(const std::filesystem::path& target, const std::filesystem::path& source,
                                     mode_t mode)
{
    // The return type is spelled out because the two returns have different types. The source is
    // opened after the temporary file exists, so a missing source goes through the cleanup in
    // replace_file_with.
    return replace_file_with(target, mode, [&](int fd) -> ErrorOr<void> {
        FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0)
            return os_error(errno);
        return copy_all(in.get(), fd);
    });
}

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
    // `identifier` must be relative: with this operator an absolute right side replaces the left.
    std::filesystem::path dir = TRY(data_home_dir()) / std::filesystem::path(identifier);
    TRY(create_private_dirs(dir));
    return dir;
}

} // namespace vostral::core
