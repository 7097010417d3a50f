#include "files/SharePath.h"

#include <charconv>
#include <vector>

namespace files {
namespace {

constexpr std::string_view UrlScheme = "smb://";

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i])
            return false;
    }
    return true;
}

// Splits at every byte for which isSeparator is true; empty pieces are kept so that the caller can refuse them.
template <typename Predicate>
std::vector<std::string_view> Split(std::string_view text, Predicate isSeparator)
{
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            pieces.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return pieces;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// %XX becomes its byte; a % not followed by two hex digits stays as it is, as libsmbclient keeps it.
std::string PercentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

void AppendPercentEncoded(std::string& url, std::string_view bytes)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(Hex[byte >> 4]);
            url.push_back(Hex[byte & 0x0F]);
        }
    }
}

// host, share and the names below the share, all decoded; port 0 when none was given.
struct ShareLocation {
    std::string host;
    unsigned port = 0;
    std::vector<std::string> names; // the share first, then folders, the file last
};

// Every piece must be a name: none empty (no doubled or trailing separator) and none holding a NUL byte,
// which libsmbclient would take for the end of the text.
bool AddNames(ShareLocation& location, const std::vector<std::string_view>& pieces, bool decode)
{
    for (const std::string_view piece : pieces) {
        std::string name = decode ? PercentDecoded(piece) : std::string(piece);
        if (name.empty() || name.find('\0') != std::string::npos)
            return false;
        location.names.push_back(std::move(name));
    }
    return location.names.size() >= 2;
}

// \\host\share\folder\file; Windows takes a forward slash for a separator too.
std::optional<ShareLocation> ParseUncPath(std::string_view path)
{
    const auto pieces = Split(path.substr(2), [](char c) { return c == '\\' || c == '/'; });
    ShareLocation location;
    location.host = std::string(pieces.front());
    if (location.host.empty() || location.host.find('\0') != std::string::npos)
        return std::nullopt;
    if (!AddNames(location, {pieces.begin() + 1, pieces.end()}, false))
        return std::nullopt;
    return location;
}

// smb://host[:port]/share/folder/file
std::optional<ShareLocation> ParseShareUrl(std::string_view url)
{
    const std::string_view rest = url.substr(UrlScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view authority = rest.substr(0, slash);
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    ShareLocation location;
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        unsigned port = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || port == 0 ||
            port > 65535)
            return std::nullopt;
        location.port = port;
        authority = authority.substr(0, colon);
    }
    location.host = PercentDecoded(authority);
    if (location.host.empty() || location.host.find('\0') != std::string::npos)
        return std::nullopt;
    if (!AddNames(location, Split(rest.substr(slash + 1), [](char c) { return c == '/'; }), true))
        return std::nullopt;
    return location;
}

} // namespace

bool IsSharePath(std::string_view path)
{
    return path.starts_with("\\\\") || StartsWithNoCase(path, UrlScheme);
}

std::optional<std::string> ShareFileUrl(std::string_view path)
{
    std::optional<ShareLocation> location;
    if (path.starts_with("\\\\"))
        location = ParseUncPath(path);
    else if (StartsWithNoCase(path, UrlScheme))
        location = ParseShareUrl(path);
    if (!location)
        return std::nullopt;

    std::string url(UrlScheme);
    AppendPercentEncoded(url, location->host);
    if (location->port != 0)
        url += ':' + std::to_string(location->port);
    for (const std::string& name : location->names) {
        url.push_back('/');
        AppendPercentEncoded(url, name);
    }
    return url;
}

} // namespace files
