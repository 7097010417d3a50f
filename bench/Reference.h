#pragma once
// The physical limits the benchmarks are held against.
#include <cstddef>
#include <memory>
#include <string>

namespace bench {

struct FileBytes {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// Opens the file for reading (the caller closes it) and tells its size; throws when it cannot be opened.
int OpenWithSize(const std::string& path, std::size_t& size);

// open, fstat, one read() of the whole file into an uninitialised buffer of its size (another only
// when a read comes short): a plain read, the least any reader of the file must do.
FileBytes ReadWhole(const std::string& path);

// Reads the file whole into memory, one read into a buffer of its size, and counts its LF bytes:
// what any reader of the file must at least do.
std::size_t ReadWholeCountingLineEnds(const std::string& path);

// One pass over `size` bytes looking for a byte they do not hold.
const void* ScanOnce(const char* bytes, std::size_t size);

} // namespace bench
