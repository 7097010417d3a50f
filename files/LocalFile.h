#pragma once
#include "files/ByteSource.h"

namespace files {

// Opens a regular local file. Directories, FIFOs, sockets and devices are refused without blocking.
std::unique_ptr<ByteSource> OpenLocalFile(const std::string& path);

} // namespace files
