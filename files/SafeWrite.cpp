#include "files/SafeWrite.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/Errors.h"

namespace files {
namespace {

constexpr int MaxSymlinkHops = 40;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symlinks so that the target file, not the link, is replaced. A dangling link names the file
// to be created. Returns an empty string for a loop of links.
std::string FollowSymlinks(std::string path)
{
    for (int hop = 0; hop < MaxSymlinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0)
            return path;
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/' && path.find('/') != std::string::npos)
            next = FolderOf(path) + "/" + next;
        path = std::move(next);
    }
    return {};
}

// The file's permissions when one exists and may be written, the default ones (umask applied) for a
// new file. A file without any write permission is read-only for everyone, root included, since
// renaming over it would otherwise bypass that.
mode_t PermissionsForReplacing(const std::string& target, const std::string& name)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throw CreateError(name);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        throw CreateError(name);
    return info.st_mode & 07777;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const std::string& folder, const std::string& name)
        : path_(folder + "/.trasobot-XXXXXX")
    {
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw CreateError(name);
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Closes the descriptor; false when the close reported a write failure.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void MarkRenamed() { renamed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw WriteError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

void ReplaceFile(const std::string& name, std::string_view bytes)
{
    const std::string target = FollowSymlinks(name);
    if (target.empty())
        throw CreateError(name);
    const mode_t permissions = PermissionsForReplacing(target, name);
    const std::string folder = FolderOf(target);

    TemporaryFile temporary(folder, name);
    if (::fchmod(temporary.Fd(), permissions) != 0)
        throw CreateError(name);
    WriteAll(temporary.Fd(), bytes);
    if (::fsync(temporary.Fd()) != 0 || !temporary.Close())
        throw WriteError();
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0)
        throw CreateError(name);
    temporary.MarkRenamed();

    // The rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace files
