#include "files/ByteSource.h"
#include "files/LocalFile.h"

namespace files {

std::unique_ptr<ByteSource> OpenForReading(const std::string& path)
{
    return OpenLocalFile(path);
}

} // namespace files
