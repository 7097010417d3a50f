#pragma once
#include "files/ByteSource.h"

namespace files {

// Opens a regular local file. Directories, FIFOs, sockets and devices are refused without blocking, and so
// is a path holding a NUL byte (the system would take the part before it for the whole path).
// A file that another program has open for writing is refused where the system can tell (it grants a read
// lease only when nobody writes the file, and only to its owner on a local disk); the lease is held until
// the source is destroyed, so a writer that comes later waits for the read to end. A file whose size or
// times change while it is read fails the read that notices it. Both throw OpenError(path): a map that
// was never on disk as a whole is not read.
std::unique_ptr<ByteSource> OpenLocalFile(const std::string& path);

} // namespace files
