/*
 * Opens a path as a share or local file, whichever IsSharePath says, and drains either through
 * ByteSource.
 */
#include "files/ByteSource.h"
#include "files/LocalFile.h"
#include "files/SharePath.h"
#include "files/SmbFile.h"

namespace files {

std::unique_ptr<ByteSource> OpenForReading(const std::string& path)
{
    if (IsSharePath(path))
        return OpenShareFile(path);
    return OpenLocalFile(path);
}

std::string ReadAll(ByteSource& source)
{
    std::string bytes;
    bytes.reserve(source.SizeHint());
    char buffer[64 * 1024];
    // A short read just continues; zero ends the loop, and a throwing Read discards the bytes
    // gathered.
    for (std::size_t got = source.Read(buffer, sizeof buffer); got > 0; got = source.Read(buffer, sizeof buffer))
        bytes.append(buffer, got);
    return bytes;
}

} // namespace files
