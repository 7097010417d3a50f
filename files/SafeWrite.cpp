#include "files/SafeWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "files/Errors.h"

namespace files {
namespace {

constexpr int MaxSymlinkHops = 40;
constexpr const char* TemporaryPrefix = ".trasobot-";
constexpr std::size_t TemporaryRandomLength = 6;
constexpr const char* CopyPrefix = ".trasobot-copy-";
constexpr std::size_t CopyBlock = 1 << 20;

// Closes the descriptor at the end of its scope. A close after fsync has nothing left to report, so its
// result is not looked at.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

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

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path as a message shows it: control characters would act on the terminal, so they are escaped.
std::string Printable(const std::string& path)
{
    std::string shown;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static constexpr char Hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

void Notice(const std::string& text)
{
    std::cerr << "trasobot: " << text << std::endl;
}

// A link in a sticky folder that others may write is followed only when it belongs to the user or to the
// folder's owner: anyone else could have planted it there to make the save write over a file of their
// choosing. The system itself refuses such links where fs.protected_symlinks is set; this refuses them
// where it is not. Every link of the chain that starts at `name` is checked. Returns the path the chain
// ends at, where a dangling link has the new log made; the system follows the links of an existing file
// itself.
std::string CheckLinks(const std::string& name)
{
    std::string path = name;
    for (int hop = 0; hop < MaxSymlinkHops; ++hop) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        struct stat folder {};
        if (::stat(FolderOf(path).c_str(), &folder) != 0)
            return path;
        const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
        if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
            throw CreateError(name);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return path;
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/' && path.find('/') != std::string::npos)
            next = FolderOf(path) + "/" + next;
        path = std::move(next);
    }
    throw CreateError(name); // a loop of links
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

// Copies the first `length` bytes of one file to the start of another; 0 or the errno of the failure.
int CopyBytes(int from, int to, off_t length)
{
    std::string block(static_cast<std::size_t>(std::min<off_t>(length, CopyBlock)), '\0');
    for (off_t offset = 0; offset < length;) {
        const ssize_t got = ::pread(from, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO; // a file cut short under the copy
        if (const int error = WriteAllAt(to, std::string_view(block.data(), static_cast<std::size_t>(got)), offset))
            return error;
        offset += got;
    }
    return 0;
}

// Makes sure the disk holds room for the first `length` bytes of the file without changing its size:
// a reserve that fails part way leaves at most some blocks past the end, never a byte the file shows.
// 0, or the errno of the failure (ENOSPC for a full disk); a filesystem that cannot reserve counts as
// one that did, the writes that follow then meet a full disk themselves.
int Reserve(int fd, off_t length)
{
    if (length == 0)
        return 0;
    for (;;) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
            return 0;
        if (errno != EINTR)
            break;
    }
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// Writes `bytes` as the whole content of the file, flushed to disk; 0 or the errno of the failure.
int WriteWhole(int fd, std::string_view bytes)
{
    const auto length = static_cast<off_t>(bytes.size());
    if (const int error = Reserve(fd, length))
        return error;
    if (const int error = WriteAllAt(fd, bytes, 0))
        return error;
    if (::ftruncate(fd, length) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}

// Takes the exclusive lock that says "being written" on the whole file, for as long as the descriptor's
// file description is open. False when another program holds a lock on it; a filesystem without locks
// counts as locked.
bool LockForWriting(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    return errno != EAGAIN && errno != EACCES;
}

std::string RandomLetters(std::size_t count)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[16] = {};
    if (::getrandom(random, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
        auto seed = static_cast<unsigned long>(::getpid()) * 2654435761u ^ static_cast<unsigned long>(::clock());
        for (std::size_t i = 0; i < count; ++i, seed /= 62)
            random[i] = static_cast<unsigned char>(seed);
    }
    std::string letters;
    for (std::size_t i = 0; i < count; ++i)
        letters += Letters[random[i] % (sizeof Letters - 1)];
    return letters;
}

std::string TemporaryName()
{
    return TemporaryPrefix + RandomLetters(TemporaryRandomLength);
}

bool IsTemporaryName(const char* name)
{
    const std::size_t prefix = std::strlen(TemporaryPrefix);
    if (std::strlen(name) != prefix + TemporaryRandomLength || std::strncmp(name, TemporaryPrefix, prefix) != 0)
        return false;
    return std::all_of(name + prefix, name + prefix + TemporaryRandomLength,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The folder a save writes in, and the name of the file in it.
struct Place {
    std::string folder;
    std::string base;
    Descriptor folderFd; // O_RDONLY where the folder may be read, else O_PATH
    bool readable = false;
};

std::optional<Place> OpenPlace(const std::string& folder, const std::string& base)
{
    Place place{folder, base, Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), true};
    if (!place.folderFd.Valid()) {
        place.folderFd = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        place.readable = false;
    }
    if (!place.folderFd.Valid())
        return std::nullopt;
    return place;
}

// Flushes the folder's entries, so that a rename or link made in it survives a crash.
void FlushFolder(const Place& place)
{
    if (place.readable)
        ::fsync(place.folderFd.Fd());
}

// The file that is being replaced, opened, locked, as it is now.
struct Existing {
    Descriptor fd;
    struct stat info {};
    bool readable = false;
};

// Opens the file the name leads to, the system following the links; nullopt when there is none yet.
// A file without any write permission is read-only for everyone, root included, since replacing it would
// otherwise bypass that.
std::optional<Existing> OpenExisting(const std::string& name)
{
    constexpr int Flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK; // a FIFO must not wait for a reader
    Existing existing{Descriptor(::open(name.c_str(), O_RDWR | Flags)), {}, true};
    if (!existing.fd.Valid() && errno == EACCES) {
        existing.fd = Descriptor(::open(name.c_str(), O_WRONLY | Flags));
        existing.readable = false;
    }
    if (!existing.fd.Valid() && errno == ENOENT)
        return std::nullopt;
    if (!existing.fd.Valid() || ::fstat(existing.fd.Fd(), &existing.info) != 0 || !S_ISREG(existing.info.st_mode) ||
        (existing.info.st_mode & 0222) == 0)
        throw CreateError(name);
    if (!LockForWriting(existing.fd.Fd()))
        throw CreateError(name);
    return existing;
}

// Where the opened file lies: its folder and its name there, as the system followed the links. Nullopt
// when that cannot be told, or when the name there no longer leads to the opened file.
std::optional<Place> PlaceOf(const Existing& existing, const std::string& name)
{
    std::string path;
    char resolved[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(existing.fd.Fd());
    const ssize_t length = ::readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (length > 0 && resolved[0] == '/') {
        path.assign(resolved, static_cast<std::size_t>(length));
    } else if (::realpath(name.c_str(), resolved)) {
        path = resolved;
    } else {
        return std::nullopt;
    }
    std::optional<Place> place = OpenPlace(FolderOf(path), BaseOf(path));
    struct stat named {};
    if (!place || ::fstatat(place->folderFd.Fd(), place->base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(named, existing.info))
        return std::nullopt;
    return place;
}

// Removes the temporary files that saves killed before they ended left in the folder: only names of our
// own pattern, only files of this user, and only those no running save holds locked.
void RemoveStaleTemporaries(const Place& place)
{
    if (!place.readable)
        return;
    DIR* folder = ::fdopendir(::openat(place.folderFd.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder))
        if (IsTemporaryName(entry->d_name))
            stale.emplace_back(entry->d_name);
    ::closedir(folder);
    for (const std::string& name : stale) {
        Descriptor file(
            ::openat(place.folderFd.Fd(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        struct stat named {};
        if (!file.Valid() || ::fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(file.Fd(), F_OFD_SETLK, &lock) != 0)
            continue;
        // Locked by us now, so no save can be making it; it is removed only if the name still leads to it.
        if (::fstatat(place.folderFd.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(info, named))
            ::unlinkat(place.folderFd.Fd(), name.c_str(), 0);
    }
}

// The new file beside the old one. Without a name until it is whole where the filesystem allows
// (O_TMPFILE), so that a process killed while writing it leaves nothing; else under a name of our own
// pattern, locked while it is written, which a later save removes should this one be killed.
class NewFile {
public:
    NewFile(const Place& place, bool existing) : place_(place)
    {
        const mode_t mode = existing ? 0600 : 0666; // a new log takes the umask or the folder's default list
        fd_ = Descriptor(::openat(place_.folderFd.Fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (fd_.Valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
            error_ = fd_.Valid() ? 0 : errno;
            if (error_ == 0 && !LockForWriting(fd_.Fd()))
                error_ = EAGAIN;
            return;
        }
        for (int attempt = 0; attempt < 100 && !fd_.Valid(); ++attempt) {
            name_ = TemporaryName();
            fd_ = Descriptor(::openat(place_.folderFd.Fd(), name_.c_str(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            error_ = fd_.Valid() ? 0 : errno;
            if (!fd_.Valid() && error_ != EEXIST)
                break;
            if (fd_.Valid() && !Claimed())
                fd_.Reset();
        }
        if (!fd_.Valid()) {
            name_.clear();
            error_ = error_ == 0 ? EEXIST : error_;
        }
    }
    ~NewFile()
    {
        if (!name_.empty())
            ::unlinkat(place_.folderFd.Fd(), name_.c_str(), 0);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int Fd() const { return fd_.Fd(); }
    int Error() const { return error_; }
    // The descriptor, for a file that has its name.
    Descriptor Release() { return std::move(fd_); }

    // Gives the whole file the name `target`, replacing what had it when `replace`; 0 or the errno.
    int Install(const std::string& target, bool replace)
    {
        // A file made meanwhile under the target's name by another program is not replaced unless asked.
        if (!replace)
            return name_.empty() ? LinkAs(target, false) : RenameWithoutReplacing(target);
        if (name_.empty()) {
            int error = EEXIST;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
                error = LinkAs(TemporaryName(), true);
            if (error != 0)
                return error;
        }
        if (::renameat(place_.folderFd.Fd(), name_.c_str(), place_.folderFd.Fd(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

private:
    // Locks the file just made under a temporary name before anyone may take it for stale, and makes sure
    // the name still leads to it once locked. False when another save took it for stale first: that one
    // removes it, or has removed it.
    bool Claimed()
    {
        if (!LockForWriting(fd_.Fd()))
            return false;
        struct stat info {};
        struct stat named {};
        const int folder = place_.folderFd.Fd();
        if (::fstat(fd_.Fd(), &info) == 0 && ::fstatat(folder, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)
            return SameFile(info, named);     // else the name is another file's now
        ::unlinkat(folder, name_.c_str(), 0); // ours, locked, but not to be told apart: it goes
        return false;
    }

    // Gives the nameless file its first name, which it keeps as its temporary one when `temporary`;
    // 0 or the errno.
    int LinkAs(const std::string& name, bool temporary)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Fd());
        int result = ::linkat(AT_FDCWD, self.c_str(), place_.folderFd.Fd(), name.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT)
            result = ::linkat(fd_.Fd(), "", place_.folderFd.Fd(), name.c_str(), AT_EMPTY_PATH); // no /proc
        if (result != 0)
            return errno;
        if (temporary)
            name_ = name;
        return 0;
    }

    int RenameWithoutReplacing(const std::string& target)
    {
        const int folder = place_.folderFd.Fd();
        if (::renameat2(folder, name_.c_str(), folder, target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
            // A filesystem without that rename: a second name, then the temporary one goes.
            if (::linkat(folder, name_.c_str(), folder, target.c_str(), 0) != 0)
                return errno;
            ::unlinkat(folder, name_.c_str(), 0);
        }
        name_.clear();
        return 0;
    }

    const Place& place_;
    Descriptor fd_;
    std::string name_; // the name it has in the folder; empty while it has none
    int error_ = 0;
};

// ---- The copy of the old log that a rewrite in place keeps until the new bytes are on disk ----

// The user's state folder, made when `make`; empty when there is none.
std::string StateFolder(bool make)
{
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = ::getpwuid(::geteuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/state";
    }
    const std::string folder = base + "/trasobot";
    if (make) {
        for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            const std::string part = folder.substr(0, slash);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return {};
            if (slash == std::string::npos)
                break;
        }
    }
    return folder;
}

std::string CopyName(const struct stat& info)
{
    return CopyPrefix + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
}

struct OldCopy {
    Place place;
    std::string name;
    Descriptor fd;
    std::string Path() const { return place.folder + "/" + name; }
};

// A copy made by this user alone: anyone who may write a shared folder could put a file of that name
// there, and it would be written into the log.
bool IsOurCopy(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
           (info.st_mode & 077) == 0;
}

// Copies the old log into a new file in `place`, named only once it is whole on disk, so that a copy by
// its name is always the whole old log; 0 or the errno of the failure, with nothing left.
int CopyInto(Place& place, const Existing& existing, std::optional<OldCopy>& copy)
{
    const std::string name = CopyName(existing.info);
    Descriptor fd;
    {
        NewFile file(place, true);
        int error = file.Error();
        if (error == 0)
            error = CopyBytes(existing.fd.Fd(), file.Fd(), existing.info.st_size);
        if (error == 0 && ::fsync(file.Fd()) != 0)
            error = errno;
        if (error == 0)
            error = file.Install(name, false);
        if (error != 0)
            return error;
        fd = file.Release();
    }
    FlushFolder(place);
    copy = OldCopy{std::move(place), name, std::move(fd)};
    return 0;
}

// Keeps a whole copy of the old log on disk: beside it where the folder allows, else in the user's state
// folder. Throws WriteError when no disk has room for it, CreateError when it can be made nowhere.
OldCopy KeepCopy(const Existing& existing, const std::string& folder, const std::string& name)
{
    std::optional<OldCopy> copy;
    std::optional<Place> here = OpenPlace(folder, "");
    int error = here ? CopyInto(*here, existing, copy) : EACCES;
    if (copy)
        return std::move(*copy);
    if (CannotCreateHere(error) || error == EEXIST) {
        const std::string state = StateFolder(true);
        std::optional<Place> there = state.empty() ? std::nullopt : OpenPlace(state, "");
        error = there ? CopyInto(*there, existing, copy) : EACCES;
        if (copy)
            return std::move(*copy);
    }
    if (IsNoRoom(error))
        throw WriteError();
    throw CreateError(name);
}

// Puts the copy's bytes back as the whole of the log, flushed; 0 or the errno of the failure.
int PutBack(const OldCopy& copy, int target)
{
    struct stat info {};
    if (::fstat(copy.fd.Fd(), &info) != 0)
        return errno;
    if (const int error = CopyBytes(copy.fd.Fd(), target, info.st_size))
        return error;
    if (::ftruncate(target, info.st_size) != 0 || ::fsync(target) != 0)
        return errno;
    return 0;
}

void DropCopy(OldCopy& copy)
{
    ::unlinkat(copy.place.folderFd.Fd(), copy.name.c_str(), 0);
    copy.fd.Reset();
}

// A copy that a save killed in the middle of a rewrite left: the log may be torn, so the copy's bytes are
// put back before this save goes on, and the copy is named. Should they not go back, the copy stays and
// the save fails.
void PutBackLeftCopy(Existing& existing, const std::string& beside, const std::string& name)
{
    const std::string copyName = CopyName(existing.info);
    const std::string state = StateFolder(false);
    for (const std::string& folder : {beside, state}) {
        std::optional<Place> place = folder.empty() ? std::nullopt : OpenPlace(folder, "");
        if (!place)
            continue;
        Descriptor fd(::openat(place->folderFd.Fd(), copyName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Valid() || !IsOurCopy(fd.Fd()))
            continue;
        OldCopy copy{std::move(*place), copyName, std::move(fd)};
        if (PutBack(copy, existing.fd.Fd()) != 0) {
            Notice(Printable(name) + ": záznam, jak byl před přerušeným ukládáním, zůstává v kopii " +
                   Printable(copy.Path()));
            throw WriteError();
        }
        Notice(Printable(name) + ": přerušené ukládání vráceno zpět z kopie " + Printable(copy.Path()));
        DropCopy(copy);
        if (::fstat(existing.fd.Fd(), &existing.info) != 0)
            throw CreateError(name);
    }
}

// Rewrites the bytes of the existing file where they are, for its hard links, or where no file can be made
// beside it. A copy of the old log is kept on disk first; any failure puts the old bytes back from it
// before the error is raised, and a process killed in the middle leaves the copy for the next save.
void RewriteInPlace(const Existing& existing, const std::string& folder, std::string_view bytes,
                    const std::string& name)
{
    if (!existing.readable) {
        // A file this user may write but not read: there is no copy to be had of it.
        if (WriteWhole(existing.fd.Fd(), bytes) != 0)
            throw WriteError();
        return;
    }
    OldCopy copy = KeepCopy(existing, folder, name);
    if (WriteWhole(existing.fd.Fd(), bytes) != 0) {
        if (PutBack(copy, existing.fd.Fd()) != 0) {
            Notice(Printable(name) + ": záznam, jak byl před tímto ukládáním, zůstává v kopii " +
                   Printable(copy.Path()));
            throw WriteError();
        }
        DropCopy(copy);
        throw WriteError();
    }
    DropCopy(copy);
}

// ---- The replace: a new file beside the old one, renamed over it once it is whole on disk ----

// Carries the extended attributes over, the access control list among them. An access list the new file
// took from its folder's default list goes when the old file had none.
std::optional<std::vector<std::string>> AttributeNames(int fd)
{
    std::string list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size(); at = list.find('\0', at) + 1)
        names.emplace_back(list.c_str() + at);
    return names;
}

bool CopyAttributes(int from, int to)
{
    static constexpr const char* AccessList = "system.posix_acl_access";
    const auto names = AttributeNames(from);
    const auto present = AttributeNames(to);
    if (!names || !present)
        return false;
    if (std::find(present->begin(), present->end(), AccessList) != present->end() &&
        std::find(names->begin(), names->end(), AccessList) == names->end() && ::fremovexattr(to, AccessList) != 0)
        return false;
    for (const std::string& attribute : *names) {
        std::string value(256, '\0');
        ssize_t size = ::fgetxattr(from, attribute.c_str(), value.data(), value.size());
        if (size < 0 && errno == ERANGE) {
            size = ::fgetxattr(from, attribute.c_str(), nullptr, 0);
            value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
            size = ::fgetxattr(from, attribute.c_str(), value.data(), value.size());
        }
        if (size < 0 || ::fsetxattr(to, attribute.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0)
            return false;
    }
    return true;
}

enum class Replaced { Done, NotHere, NoRoom };

// Gives the new file the old one's owner, group, attributes and permissions, in that order: a change of
// owner clears the set-id bits, and setting an access list sets the group bits to its mask, which the
// old mode holds. False when this user may not give the file all of them.
std::optional<Replaced> CarryOver(int fd, const Existing& existing, const std::string& name)
{
    struct stat created {};
    if (::fstat(fd, &created) != 0)
        throw CreateError(name);
    if ((created.st_uid != existing.info.st_uid || created.st_gid != existing.info.st_gid) &&
        ::fchown(fd, existing.info.st_uid, existing.info.st_gid) != 0) {
        if (errno == EPERM)
            return Replaced::NotHere;
        throw CreateError(name);
    }
    if (!CopyAttributes(existing.fd.Fd(), fd))
        return Replaced::NotHere;
    if (::fchmod(fd, existing.info.st_mode & 07777) != 0)
        throw CreateError(name);
    return std::nullopt;
}

// Writes the bytes to a new file beside the old one, flushes it and renames it over the old one, which the
// folder then holds on disk. NotHere when this folder cannot take the replace or the replace would give
// the file another owner or fewer rights, NoRoom when the disk cannot hold a second copy; the new file is
// gone either way. Throws on any other failure.
Replaced ReplaceBeside(const Place& place, const Existing* existing, std::string_view bytes, const std::string& name)
{
    NewFile file(place, existing != nullptr);
    if (file.Error() != 0) {
        if (IsNoRoom(file.Error()))
            return Replaced::NoRoom;
        if (CannotCreateHere(file.Error()))
            return Replaced::NotHere;
        throw CreateError(name);
    }
    if (existing)
        if (const std::optional<Replaced> refused = CarryOver(file.Fd(), *existing, name))
            return *refused;
    if (const int error = WriteWhole(file.Fd(), bytes)) {
        if (IsNoRoom(error))
            return Replaced::NoRoom;
        throw WriteError();
    }
    if (const int error = file.Install(place.base, existing != nullptr)) {
        // A sticky folder lets only the file's owner replace it.
        if (existing && (error == EPERM || error == EACCES))
            return Replaced::NotHere;
        if (IsNoRoom(error))
            return Replaced::NoRoom;
        if (!existing && CannotCreateHere(error))
            return Replaced::NotHere;
        throw CreateError(name);
    }
    FlushFolder(place);
    return Replaced::Done;
}

void ReplaceExisting(Existing& existing, std::string_view bytes, const std::string& name)
{
    const std::optional<Place> place = PlaceOf(existing, name);
    const std::string folder = place ? place->folder : FolderOf(name);
    PutBackLeftCopy(existing, folder, name);
    if (place)
        RemoveStaleTemporaries(*place);
    // A rename would leave the file's other names with the old bytes.
    if (place && existing.info.st_nlink == 1) {
        if (ReplaceBeside(*place, &existing, bytes, name) == Replaced::Done)
            return;
    }
    RewriteInPlace(existing, folder, bytes, name);
}

// Makes the log at `path`, where `name` leads, linked to that name only once it is whole on disk.
void CreateNew(const std::string& path, const std::string& name, std::string_view bytes)
{
    const std::optional<Place> place = OpenPlace(FolderOf(path), BaseOf(path));
    if (!place || place->base.empty())
        throw CreateError(name);
    RemoveStaleTemporaries(*place);
    switch (ReplaceBeside(*place, nullptr, bytes, name)) {
    case Replaced::Done:
        return;
    case Replaced::NoRoom:
        throw WriteError();
    case Replaced::NotHere:
        break;
    }
    throw CreateError(name);
}

} // namespace

void ReplaceFile(const std::string& name, std::string_view bytes)
{
    const std::string end = CheckLinks(name);
    if (std::optional<Existing> existing = OpenExisting(name))
        return ReplaceExisting(*existing, bytes, name);
    CreateNew(end, name, bytes);
}

} // namespace files
