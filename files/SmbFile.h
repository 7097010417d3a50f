#pragma once
// Files on a Windows share, read through libsmbclient.
#include <memory>
#include <string>

#include "files/ByteSource.h"

namespace files {

// The longest the open, one read or the close waits for a server that does not answer (also one that
// never accepts the connection), in milliseconds. Looking the server's name up is not counted.
inline constexpr int ShareTimeoutMs = 5000;

// Opens a regular file on a share for reading, sharing it for reading only. Logs on with the user's
// Kerberos ticket when one exists, else as guest or anonymous, as the server allows; never asks for a
// password. Every failure, now or in a later Read, throws OpenError(path) with `path` exactly as given.
// `path` is a share path (see SharePath.h).
std::unique_ptr<ByteSource> OpenShareFile(const std::string& path);

} // namespace files
