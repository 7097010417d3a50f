#include "files/SmbFile.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "files/Errors.h"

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

// libsmbclient is loaded when the first share path is opened, not when the program starts: it brings
// about a hundred shared libraries with it, whose loading and relocation would otherwise come before
// the window shows (some 20 ms of a 55 ms start, for a feature many runs never use).
struct SmbClient {
    decltype(&smbc_setLogCallback) setLogCallback;
    decltype(&smbc_new_context) newContext;
    decltype(&smbc_free_context) freeContext;
    decltype(&smbc_init_context) initContext;
    decltype(&smbc_setOptionDebugToStderr) setOptionDebugToStderr;
    decltype(&smbc_setDebug) setDebug;
    decltype(&smbc_setTimeout) setTimeout;
    decltype(&smbc_setFunctionAuthData) setFunctionAuthData;
    decltype(&smbc_setOptionUseKerberos) setOptionUseKerberos;
    decltype(&smbc_setOptionFallbackAfterKerberos) setOptionFallbackAfterKerberos;
    decltype(&smbc_setOptionOpenShareMode) setOptionOpenShareMode;
    decltype(&smbc_getFunctionOpen) getFunctionOpen;
    decltype(&smbc_getFunctionRead) getFunctionRead;
    decltype(&smbc_getFunctionClose) getFunctionClose;
};

std::optional<SmbClient> LoadSmbClient()
{
    // The handle stays open for the rest of the process: contexts and their connections live in it.
    void* const library = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    SmbClient client{};
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        complete = complete && function != nullptr;
    };
    bind(client.setLogCallback, "smbc_setLogCallback");
    bind(client.newContext, "smbc_new_context");
    bind(client.freeContext, "smbc_free_context");
    bind(client.initContext, "smbc_init_context");
    bind(client.setOptionDebugToStderr, "smbc_setOptionDebugToStderr");
    bind(client.setDebug, "smbc_setDebug");
    bind(client.setTimeout, "smbc_setTimeout");
    bind(client.setFunctionAuthData, "smbc_setFunctionAuthData");
    bind(client.setOptionUseKerberos, "smbc_setOptionUseKerberos");
    bind(client.setOptionFallbackAfterKerberos, "smbc_setOptionFallbackAfterKerberos");
    bind(client.setOptionOpenShareMode, "smbc_setOptionOpenShareMode");
    bind(client.getFunctionOpen, "smbc_getFunctionOpen");
    bind(client.getFunctionRead, "smbc_getFunctionRead");
    bind(client.getFunctionClose, "smbc_getFunctionClose");
    if (!complete)
        return std::nullopt;
    return client;
}

// nullptr when the library cannot be loaded; then no share can be opened.
const SmbClient* Smb()
{
    static const std::optional<SmbClient> client = LoadSmbClient();
    return client ? &*client : nullptr;
}

// The library's own log goes nowhere: the user sees the one error box and nothing on the terminal.
void DiscardLog(void*, int, const char*) {}

// No password is ever given: libsmbclient tries the user's Kerberos ticket, then the server's guest
// mapping for the user name, then an anonymous logon.
void NoPassword(const char*, const char*, char*, int, char*, int, char* password, int passwordSize)
{
    if (password != nullptr && passwordSize > 0)
        password[0] = '\0';
}

struct ContextDeleter {
    // 1: close whatever is still open on it and drop its connections.
    void operator()(SMBCCTX* context) const { Smb()->freeContext(context, 1); }
};
using ContextPtr = std::unique_ptr<SMBCCTX, ContextDeleter>;

// A context of its own for every file: it holds the one connection, which closes with the file, and the
// user's client configuration is read anew for every open.
// Smb() != nullptr
ContextPtr NewContext()
{
    const SmbClient& smb = *Smb();
    // The log callback is global, not per context, and must be in place before the first context reads
    // the configuration: the library reports on it (unknown parameters, a raised log level) as it goes.
    smb.setLogCallback(nullptr, nullptr, DiscardLog);
    ContextPtr context(smb.newContext());
    if (!context)
        return nullptr;
    SMBCCTX* const raw = context.get();
    smb.setOptionDebugToStderr(raw, 1);
    smb.setDebug(raw, 0);
    smb.setTimeout(raw, ShareTimeoutMs);
    smb.setFunctionAuthData(raw, NoPassword);
    smb.setOptionUseKerberos(raw, 1);
    smb.setOptionFallbackAfterKerberos(raw, 1);
    // Read, and let others read, but keep writers out while the map is read, as a Windows program does.
    smb.setOptionOpenShareMode(raw, SMBC_SHAREMODE_DENY_WRITE);
    if (smb.initContext(raw) == nullptr)
        return nullptr;
    return context;
}

// The TCP sockets of this process, each with its inode, which no later socket shares.
struct Socket {
    int fd;
    ino_t inode;
    friend bool operator==(const Socket&, const Socket&) = default;
};

std::vector<Socket> TcpSockets()
{
    std::vector<Socket> sockets;
    DIR* const folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return sockets;
    while (const dirent* entry = ::readdir(folder)) {
        int fd = -1;
        const std::string_view name = entry->d_name;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{} || fd == ::dirfd(folder))
            continue;
        struct stat info {};
        int domain = 0;
        int type = 0;
        socklen_t size = sizeof domain;
        if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
            ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0)
            continue;
        size = sizeof type;
        if ((domain == AF_INET || domain == AF_INET6) &&
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM)
            sockets.push_back({fd, info.st_ino});
    }
    ::closedir(folder);
    return sockets;
}

// Bounds every call into the library for one file to ShareTimeoutMs. The library's timeout holds for
// each request, but after one has failed it goes on with more (a second logon, closing the file,
// leaving the share), each waiting out the timeout again on a server that has fallen silent. When a
// call overruns, or after a failure, the file's connections are shut down: the library's pending and
// later requests on them then fail at once.
class CallWatch {
public:
    using Clock = std::chrono::steady_clock;

    CallWatch() : before_(TcpSockets()), thread_([this] { Watch(); }) {}
    ~CallWatch()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    template <typename Call>
    auto Run(Call call)
    {
        SetDeadline(Clock::now() + std::chrono::milliseconds(ShareTimeoutMs));
        struct Disarm {
            CallWatch& watch;
            ~Disarm() { watch.SetDeadline(std::nullopt); }
        } disarm{*this};
        return call();
    }

    // The sockets that appeared since the watch began are the file's own from now on: once the file is
    // open, no other connection is taken for one of its.
    void TakeNewSockets()
    {
        const std::lock_guard lock(mutex_);
        own_ = NewSockets();
        ownKnown_ = true;
    }

    void ShutDown()
    {
        const std::lock_guard lock(mutex_);
        ShutDownLocked();
    }

private:
    std::vector<Socket> NewSockets() const
    {
        std::vector<Socket> fresh;
        for (const Socket& socket : TcpSockets())
            if (std::find(before_.begin(), before_.end(), socket) == before_.end())
                fresh.push_back(socket);
        return fresh;
    }

    void ShutDownLocked()
    {
        for (const Socket& socket : ownKnown_ ? own_ : NewSockets()) {
            // Only while the descriptor still holds that very socket.
            struct stat info {};
            if (::fstat(socket.fd, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socket.inode)
                ::shutdown(socket.fd, SHUT_RDWR);
        }
    }

    void SetDeadline(std::optional<Clock::time_point> deadline)
    {
        {
            const std::lock_guard lock(mutex_);
            deadline_ = deadline;
        }
        changed_.notify_one();
    }

    void Watch()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!deadline_) {
                changed_.wait(lock);
            } else if (Clock::now() >= *deadline_) {
                ShutDownLocked();
                deadline_.reset();
            } else {
                changed_.wait_until(lock, *deadline_);
            }
        }
    }

    const std::vector<Socket> before_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Socket> own_;
    bool ownKnown_ = false;
    std::optional<Clock::time_point> deadline_;
    bool stop_ = false;
    std::thread thread_; // last: it starts once everything above exists
};

class SmbFile final : public ByteSource {
public:
    SmbFile(std::unique_ptr<CallWatch> watch, ContextPtr context, SMBCFILE* file, std::string path)
        : watch_(std::move(watch)), context_(std::move(context)), file_(file), path_(std::move(path))
    {
    }
    ~SmbFile() override
    {
        watch_->Run([this] {
            Smb()->getFunctionClose(context_.get())(context_.get(), file_);
            context_.reset();
        });
    }
    SmbFile(const SmbFile&) = delete;
    SmbFile& operator=(const SmbFile&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        const ssize_t got =
            watch_->Run([&] { return Smb()->getFunctionRead(context_.get())(context_.get(), file_, buffer, size); });
        if (got < 0) {
            watch_->ShutDown();
            throw OpenError(path_);
        }
        return static_cast<std::size_t>(got);
    }

private:
    std::unique_ptr<CallWatch> watch_; // first: it watches the context's teardown too
    ContextPtr context_;
    SMBCFILE* file_;
    std::string path_;
};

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

std::unique_ptr<ByteSource> OpenShareFile(const std::string& path)
{
    const std::optional<std::string> url = ShareFileUrl(path);
    if (!url || Smb() == nullptr)
        throw OpenError(path);
    auto watch = std::make_unique<CallWatch>();
    ContextPtr context = NewContext();
    if (!context)
        throw OpenError(path);
    SMBCCTX* const raw = context.get();
    // A folder is refused here too (EISDIR).
    SMBCFILE* const file = watch->Run([&] { return Smb()->getFunctionOpen(raw)(raw, url->c_str(), O_RDONLY, 0); });
    watch->TakeNewSockets();
    if (file == nullptr) {
        watch->ShutDown();
        watch->Run([&] { context.reset(); });
        throw OpenError(path);
    }
    return std::make_unique<SmbFile>(std::move(watch), std::move(context), file, path);
}

} // namespace files
