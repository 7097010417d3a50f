#include "files/SharePath.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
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

// Not empty and holding no NUL byte, which libsmbclient would take for the end of the text.
bool IsName(std::string_view name)
{
    return !name.empty() && name.find('\0') == std::string_view::npos;
}

// host, share and the names below the share, all decoded; port 0 when none was given.
struct ShareLocation {
    std::string user; // empty: none given
    std::string host;
    unsigned port = 0;
    std::vector<std::string> names; // the share first, then folders, the file last
};

// Every piece must be a name: none empty (no doubled or trailing separator) and none holding a NUL byte.
bool AddNames(ShareLocation& location, const std::vector<std::string_view>& pieces, bool decode)
{
    for (const std::string_view piece : pieces) {
        std::string name = decode ? PercentDecoded(piece) : std::string(piece);
        if (!IsName(name))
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
    if (!IsName(location.host))
        return std::nullopt;
    if (!AddNames(location, {pieces.begin() + 1, pieces.end()}, false))
        return std::nullopt;
    return location;
}

// 1 to 65535, digits only.
std::optional<unsigned> ParsePort(std::string_view digits)
{
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || port == 0 || port > 65535)
        return std::nullopt;
    return port;
}

// host, host:port, [ipv6] or [ipv6]:port
bool ParseHostAndPort(ShareLocation& location, std::string_view hostAndPort)
{
    std::string_view portText;
    bool hasPort = false;
    if (hostAndPort.starts_with('[')) {
        const std::size_t close = hostAndPort.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string address(hostAndPort.substr(1, close - 1));
        in6_addr parsed{};
        char canonical[INET6_ADDRSTRLEN] = {};
        if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1 ||
            ::inet_ntop(AF_INET6, &parsed, canonical, sizeof canonical) == nullptr)
            return false;
        // libsmbclient's URL parser takes no brackets, but its name resolution knows the name Windows
        // gives an IPv6 address: the colons turned into dashes, under ipv6-literal.net.
        location.host = canonical;
        std::replace(location.host.begin(), location.host.end(), ':', '-');
        location.host += ".ipv6-literal.net";
        const std::string_view after = hostAndPort.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return false;
        hasPort = !after.empty();
        portText = hasPort ? after.substr(1) : after;
    } else {
        const std::size_t colon = hostAndPort.find(':');
        hasPort = colon != std::string_view::npos;
        location.host = PercentDecoded(hostAndPort.substr(0, colon));
        if (hasPort)
            portText = hostAndPort.substr(colon + 1);
        if (!IsName(location.host))
            return false;
    }
    if (hasPort) {
        const std::optional<unsigned> port = ParsePort(portText);
        if (!port)
            return false;
        location.port = *port;
    }
    return true;
}

// smb://[user@]host[:port]/share/folder/file. A user name is taken for the logon; a password never is
// (user:password@ is refused, also with an empty or encoded password), so no secret sits in a path that the
// window shows and the error box repeats.
std::optional<ShareLocation> ParseShareUrl(std::string_view url)
{
    const std::string_view rest = url.substr(UrlScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view authority = rest.substr(0, slash);

    ShareLocation location;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        location.user = PercentDecoded(authority.substr(0, at));
        // libsmbclient reads user:password, also when the colon came percent-encoded.
        if (!IsName(location.user) || location.user.find(':') != std::string::npos)
            return std::nullopt;
        authority = authority.substr(at + 1);
    }
    if (!ParseHostAndPort(location, authority))
        return std::nullopt;
    if (!AddNames(location, Split(rest.substr(slash + 1), [](char c) { return c == '/'; }), true))
        return std::nullopt;
    return location;
}

// \\host\share\... or //host/share/...: two separators and then a host name.
bool IsUncForm(std::string_view path)
{
    return path.starts_with("\\\\") || (path.starts_with("//") && path.size() > 2 && path[2] != '/');
}

} // namespace

bool IsSharePath(std::string_view path)
{
    return IsUncForm(path) || StartsWithNoCase(path, UrlScheme);
}

std::optional<ShareFile> ParseSharePath(std::string_view path)
{
    std::optional<ShareLocation> location;
    if (IsUncForm(path))
        location = ParseUncPath(path);
    else if (StartsWithNoCase(path, UrlScheme))
        location = ParseShareUrl(path);
    if (!location)
        return std::nullopt;

    ShareFile file;
    file.server = UrlScheme;
    if (!location->user.empty()) {
        AppendPercentEncoded(file.server, location->user);
        file.server.push_back('@');
    }
    AppendPercentEncoded(file.server, location->host);
    if (location->port != 0)
        file.server += ':' + std::to_string(location->port);
    file.user = location->user;
    file.port = location->port;
    file.url = file.server;
    for (const std::string& name : location->names) {
        file.url.push_back('/');
        AppendPercentEncoded(file.url, name);
    }
    return file;
}

std::optional<std::string> ShareFileUrl(std::string_view path)
{
    std::optional<ShareFile> file = ParseSharePath(path);
    if (!file)
        return std::nullopt;
    return std::move(file->url);
}

} // namespace files
