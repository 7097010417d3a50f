#include "files/LocalFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/Errors.h"
#include "files/FileState.h"

namespace files {
namespace {

enum class Lease { Held, Refused, Unavailable };

// A read lease is granted only while nobody has the file open for writing; while it is held, a program
// that opens the file for writing waits until it is released (or the system's lease break time passes).
Lease TakeReadLease(int fd)
{
    // The system tells the holder that a writer waits with a signal, SIGIO unless told otherwise, which
    // would end the program. SIGURG is ignored unless someone handles it; the read ends soon anyway.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return Lease::Unavailable;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Lease::Held;
    // EAGAIN: open for writing. Anything else (not the owner, a network or special filesystem) only
    // means the system cannot tell.
    return errno == EAGAIN ? Lease::Refused : Lease::Unavailable;
}

class LocalFile final : public ByteSource {
public:
    LocalFile(int fd, std::string path, const struct stat& opened, bool leased)
        : fd_(fd), path_(std::move(path)), opened_(opened), leased_(leased)
    {
    }
    ~LocalFile() override
    {
        if (leased_)
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        ::close(fd_);
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0) {
                // A write before or during this read shows in the file's size and times: the bytes read so
                // far and the ones to come would be of two versions.
                struct stat now {};
                if (::fstat(fd_, &now) != 0 || !UnchangedSince(opened_, now))
                    throw OpenError(path_);
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR)
                throw OpenError(path_);
        }
    }

    std::size_t SizeHint() const override { return static_cast<std::size_t>(opened_.st_size); }

private:
    int fd_;
    std::string path_;
    struct stat opened_;
    bool leased_;
};

} // namespace

std::unique_ptr<ByteSource> OpenLocalFile(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        throw OpenError(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below like any non-file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw OpenError(path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw OpenError(path);
    }
    const Lease lease = TakeReadLease(fd);
    if (lease == Lease::Refused) {
        ::close(fd);
        throw OpenError(path);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The times the reads compare against are taken once nobody can write any more without notice.
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        throw OpenError(path);
    }
    return std::make_unique<LocalFile>(fd, path, info, lease == Lease::Held);
}

} // namespace files
