#pragma once
// Files on a Windows share, read through libsmbclient.
// A share path is either the Windows form \\host\share\folder\file or the URL smb://host[:port]/share/folder/file.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/ByteSource.h"

namespace files {

// The longest the open, one read or the close waits for a server that does not answer (also one that
// never accepts the connection), in milliseconds. Looking the server's name up is not counted.
inline constexpr int ShareTimeoutMs = 5000;

// True when OpenForReading sends `path` to a share: it starts with two backslashes or with smb://
// (the scheme in any case). Every other path is a local one.
bool IsSharePath(std::string_view path);

// The smb:// URL libsmbclient is given for a share path that names a file: a host, an optional port
// (1 to 65535, URL form only), a share and at least one name below it, none of them empty. Names of the
// URL form are percent-decoded first; every byte other than A-Z a-z 0-9 - . _ ~ is percent-encoded, so
// spaces, UTF-8 letters and the characters libsmbclient reads as syntax (% ? @ : ;) stay names.
// nullopt for anything else, including a URL with user information (credentials never come from a path).
std::optional<std::string> ShareFileUrl(std::string_view path);

// Opens a regular file on a share for reading, sharing it for reading only. Logs on with the user's
// Kerberos ticket when one exists, else as guest or anonymous, as the server allows; never asks for a
// password. Every failure, now or in a later Read, throws OpenError(path) with `path` exactly as given.
std::unique_ptr<ByteSource> OpenShareFile(const std::string& path);

} // namespace files
