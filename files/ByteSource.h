#pragma once
// A stream of bytes read front to back: a local file or a file on a share.
#include <cstddef>
#include <memory>
#include <string>

namespace files {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buffer`; returns how many, 0 at the end. Throws OpenError on failure.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // How many bytes the source expects to serve in all, 0 when it cannot tell. Only a hint, for
    // reserving memory once instead of growing it: the reads decide.
    virtual std::size_t SizeHint() const { return 0; }
    // The reader has all it wants, also when it stops before the end. A source that can tell only now
    // whether the bytes it served were the file's as it stood, throws OpenError here when they were not.
    virtual void Finish() {}
};

// Opens `path` for reading: a local path (relative to the current directory) or a share path.
// Throws OpenError("Cannot open file " + path) with the path exactly as given.
std::unique_ptr<ByteSource> OpenForReading(const std::string& path);

// Every byte `source` serves, read to its end. Throws OpenError as the reads do.
std::string ReadAll(ByteSource& source);

} // namespace files
