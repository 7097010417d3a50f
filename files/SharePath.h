#pragma once
// Share paths: which paths name a file on a Windows share, and the URL libsmbclient is given for one.
// A share path is either the Windows form \\host\share\folder\file or the URL smb://host[:port]/share/folder/file.
#include <optional>
#include <string>
#include <string_view>

namespace files {

// True when OpenForReading sends `path` to a share: it starts with two backslashes or with smb://
// (the scheme in any case). Every other path is a local one.
bool IsSharePath(std::string_view path);

// The smb:// URL libsmbclient is given for a share path that names a file: a host, an optional port
// (1 to 65535, URL form only), a share and at least one name below it, none of them empty. Names of the
// URL form are percent-decoded first; every byte other than A-Z a-z 0-9 - . _ ~ is percent-encoded, so
// spaces, UTF-8 letters and the characters libsmbclient reads as syntax (% ? @ : ;) stay names.
// nullopt for anything else, including a URL with user information (credentials never come from a path).
std::optional<std::string> ShareFileUrl(std::string_view path);

} // namespace files
