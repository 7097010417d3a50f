#include "Reference.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

std::size_t ReadWholeCountingLineEnds(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    struct stat info {};
    ::fstat(fd, &info);
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto bytes = std::make_unique_for_overwrite<char[]>(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // memchr from one line end to the next: the fastest count there is for lines of map length.
    std::size_t lineEnds = 0;
    const char* end = bytes.get() + got;
    const char* p = bytes.get();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lineEnds;
        p = static_cast<const char*>(hit) + 1;
    }
    return lineEnds;
}

const void* ScanOnce(const char* bytes, std::size_t size)
{
    return std::memchr(bytes, '\x01', size);
}

} // namespace bench
