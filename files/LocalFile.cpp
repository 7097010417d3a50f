#include "files/LocalFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/Errors.h"

namespace files {
namespace {

class LocalFile final : public ByteSource {
public:
    LocalFile(int fd, std::string path, std::size_t size) : fd_(fd), path_(std::move(path)), size_(size) {}
    ~LocalFile() override { ::close(fd_); }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw OpenError(path_);
        }
    }

    std::size_t SizeHint() const override { return size_; }

private:
    int fd_;
    std::string path_;
    std::size_t size_;
};

} // namespace

std::unique_ptr<ByteSource> OpenLocalFile(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below like any non-file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw OpenError(path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw OpenError(path);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<LocalFile>(fd, path, static_cast<std::size_t>(info.st_size));
}

} // namespace files
