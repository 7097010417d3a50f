#pragma once
// Share paths: which paths name a file on a Windows share, and the URL libsmbclient is given for one.
// A share path is the Windows form \\host\share\folder\file (also with forward slashes,
// //host/share/folder/file, as Windows and Samba's own tools read it) or the URL
// smb://[user@]host[:port]/share/folder/file, where host may be an IPv6 address in brackets.
#include <optional>
#include <string>
#include <string_view>

namespace files {

// True when OpenForReading sends `path` to a share: it starts with two backslashes, with two slashes and
// a name (three slashes are still a local path), or with smb:// (the scheme in any case). Every other
// path is a local one.
bool IsSharePath(std::string_view path);

// A share path that names a file, taken apart.
struct ShareFile {
    std::string url;    // what libsmbclient opens: smb://[user@]host[:port]/share/folder/file
    std::string server; // the URL's smb://[user@]host[:port], the same for every file of one logon to one server
    std::string user;   // the user name the path gives for the logon (decoded), empty when none
    unsigned port = 0;  // 0 when none was given: the standard ports
};

// A share path that names a file: a host, an optional port (1 to 65535, URL form only), a share and at
// least one name below it, none of them empty. Names of the URL form are percent-decoded first; every
// byte other than A-Z a-z 0-9 - . _ ~ is percent-encoded, so spaces, UTF-8 letters and the characters
// libsmbclient reads as syntax (% ? @ : ;) stay names. A user name (URL form) is kept for the logon.
// nullopt for anything else, including a URL with a password (a password never comes from a path).
std::optional<ShareFile> ParseSharePath(std::string_view path);

// ParseSharePath(path)->url, or nullopt.
std::optional<std::string> ShareFileUrl(std::string_view path);

} // namespace files
