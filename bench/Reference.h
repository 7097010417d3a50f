#pragma once
// The physical limits the benchmarks are held against.
#include <cstddef>
#include <string>

namespace bench {

// Reads the file whole into memory, one read into a buffer of its size, and counts its LF bytes:
// what any reader of the file must at least do.
std::size_t ReadWholeCountingLineEnds(const std::string& path);

// One pass over `size` bytes looking for a byte they do not hold.
const void* ScanOnce(const char* bytes, std::size_t size);

} // namespace bench
