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

} // namespace files
