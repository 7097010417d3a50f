#include "files/SafeWrite.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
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

// The file to be replaced as it is now, nullopt when there is none yet. A file without any write
// permission is read-only for everyone, root included, since renaming over it would otherwise bypass that.
std::optional<struct stat> ExistingFile(const std::string& target, const std::string& name)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throw CreateError(name);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        throw CreateError(name);
    return info;
}

// The default permissions of a new file, the umask applied.
mode_t NewFilePermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// The errors of making a file in a folder that say "not in this folder" (no write permission, a
// read-only mount, no room for another file) rather than a missing folder or a failing disk.
bool CannotCreateHere(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || IsNoRoom(error);
}

// Writes all of `bytes` at `offset`; 0 or the errno of the failure.
int WriteAllAt(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return 0;
}

// Makes sure the disk holds room for the first `length` bytes of a file now `currentSize` long, without
// changing a byte before `currentSize`; 0 or the errno of the failure (ENOSPC for a full disk).
int Reserve(int fd, off_t length, off_t currentSize)
{
    if (length == 0)
        return 0;
    for (;;) {
        if (::fallocate(fd, 0, 0, length) == 0)
            return 0;
        if (errno != EINTR)
            break;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // A filesystem that cannot reserve: zeros written past the end take the room just the same.
    if (length <= currentSize)
        return 0;
    const int error = WriteAllAt(fd, std::string(static_cast<std::size_t>(length - currentSize), '\0'), currentSize);
    if (error != 0) {
        // The zeros are cut off again; the old bytes are whole either way.
        [[maybe_unused]] const int cut = ::ftruncate(fd, currentSize);
    }
    return error;
}

// Closes the descriptor at the end of its scope unless it was closed already.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Fd() const { return fd_; }
    // Closes the descriptor; false when the close reported a write failure.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A new file beside the one to be replaced, removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder)
        : path_(folder + "/.trasobot-XXXXXX"), file_(::mkostemp(path_.data(), O_CLOEXEC)),
          error_(file_.Fd() < 0 ? errno : 0)
    {
    }
    ~TemporaryFile()
    {
        if (error_ == 0 && !renamed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return file_.Fd(); }
    // The errno of making the file, 0 when it was made.
    int Error() const { return error_; }
    const std::string& Path() const { return path_; }
    bool Close() { return file_.Close(); }
    void MarkRenamed() { renamed_ = true; }

private:
    std::string path_;
    Descriptor file_; // after path_, which names it
    int error_;
    bool renamed_ = false;
};

enum class Replaced { Done, NotHere, NoRoom };

// Writes the bytes to a temporary file beside `target`, flushes it and renames it over `target`, which
// the folder then holds on disk. NotHere when this folder cannot take the replace or the replace would
// give the file another owner, NoRoom when the disk cannot hold a second copy; the temporary file is gone
// either way. Throws on any other failure.
Replaced ReplaceBeside(const std::string& target, const std::optional<struct stat>& existing, std::string_view bytes,
                       const std::string& name)
{
    const std::string folder = FolderOf(target);
    TemporaryFile temporary(folder);
    if (temporary.Fd() < 0) {
        if (CannotCreateHere(temporary.Error()))
            return Replaced::NotHere;
        throw CreateError(name);
    }
    if (existing) {
        struct stat created {};
        if (::fstat(temporary.Fd(), &created) != 0)
            throw CreateError(name);
        // Owner and group go first: a change of owner clears the set-id permission bits.
        if ((created.st_uid != existing->st_uid || created.st_gid != existing->st_gid) &&
            ::fchown(temporary.Fd(), existing->st_uid, existing->st_gid) != 0) {
            if (errno == EPERM)
                return Replaced::NotHere;
            throw CreateError(name);
        }
    }
    if (::fchmod(temporary.Fd(), existing ? existing->st_mode & 07777 : NewFilePermissions()) != 0)
        throw CreateError(name);

    const auto length = static_cast<off_t>(bytes.size());
    int error = Reserve(temporary.Fd(), length, 0);
    if (error == 0)
        error = WriteAllAt(temporary.Fd(), bytes, 0);
    if (IsNoRoom(error))
        return Replaced::NoRoom;
    if (error != 0 || ::fsync(temporary.Fd()) != 0 || !temporary.Close())
        throw WriteError();

    if (::rename(temporary.Path().c_str(), target.c_str()) != 0) {
        // A sticky folder lets only the file's owner replace it.
        if (existing && (errno == EPERM || errno == EACCES))
            return Replaced::NotHere;
        throw CreateError(name);
    }
    temporary.MarkRenamed();

    // The rename itself reaches the disk with the folder.
    Descriptor folderFile(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFile.Fd() >= 0)
        ::fsync(folderFile.Fd());
    return Replaced::Done;
}

// Rewrites the bytes of the existing file where they are. The room for the new bytes is reserved before
// the first one is written, so a full disk fails with the old file whole; a failure of the disk after
// that may leave it partly rewritten.
void RewriteInPlace(const std::string& target, std::string_view bytes, const std::string& name)
{
    // O_NONBLOCK: should the file have been swapped for a FIFO, the open must not wait for a reader.
    Descriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (file.Fd() < 0 || ::fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CreateError(name);
    const auto length = static_cast<off_t>(bytes.size());
    if (Reserve(file.Fd(), length, info.st_size) != 0 || WriteAllAt(file.Fd(), bytes, 0) != 0 ||
        ::ftruncate(file.Fd(), length) != 0 || ::fsync(file.Fd()) != 0 || !file.Close())
        throw WriteError();
}

} // namespace

void ReplaceFile(const std::string& name, std::string_view bytes)
{
    const std::string target = FollowSymlinks(name);
    if (target.empty())
        throw CreateError(name);
    const std::optional<struct stat> existing = ExistingFile(target, name);
    // A rename would leave the file's other names with the old bytes.
    if (existing && existing->st_nlink > 1)
        return RewriteInPlace(target, bytes, name);

    const Replaced replaced = ReplaceBeside(target, existing, bytes, name);
    if (replaced == Replaced::Done)
        return;
    if (existing)
        return RewriteInPlace(target, bytes, name);
    if (replaced == Replaced::NoRoom)
        throw WriteError();
    throw CreateError(name);
}

} // namespace files
