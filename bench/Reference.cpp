/*
 * Gives the lowest cost of reading and scanning a file, using bare system calls and memchr. The
 * line-end count builds on the whole-file read, which in turn sizes its buffer from the opened
 * descriptor. The scan works on bytes already in memory.
 */
#include "Reference.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

int OpenWithSize(const std::string& path, std::size_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    struct stat info {};
    ::fstat(fd, &info);
    size = static_cast<std::size_t>(info.st_size);
    return fd;
}

FileBytes ReadWhole(const std::string& path)
{
    std::size_t size = 0;
    const int fd = OpenWithSize(path, size);
    FileBytes file{std::make_unique_for_overwrite<char[]>(size), 0};
    while (file.size < size) {
        const ssize_t n = ::read(fd, file.bytes.get() + file.size, size - file.size);
        if (n <= 0)
            break;
        // Only bytes really read are counted, so the uninitialised rest of the buffer stays
        // outside the reported size.
        file.size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return file;
}

std::size_t ReadWholeCountingLineEnds(const std::string& path)
{
    const FileBytes file = ReadWhole(path);
    // memchr from one line end to the next: the fastest count there is for lines of map length.
    std::size_t lineEnds = 0;
    const char* end = file.bytes.get() + file.size;
    const char* p = file.bytes.get();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lineEnds;
        // For "a\nb\n" the hits are at 1 and 3; then p equals end, and memchr over zero bytes
        // returns null and ends the loop with 2.
        p = static_cast<const char*>(hit) + 1;
    }
    return lineEnds;
}

const void* ScanOnce(const char* bytes, std::size_t size)
{
    // A \x01 among the bytes would end the pass early, so the cost covers the full size only
    // without one.
    return std::memchr(bytes, '\x01', size);
}

} // namespace bench
