#include "files/ShareSockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace files {
namespace {

// The socket that the entry `name` of the open descriptor folder links to. Read relative to the folder:
// a whole path would be looked up anew, /proc/self included, for every descriptor.
std::optional<ino_t> SocketInode(int folder, const char* name)
{
    char target[64];
    const ssize_t size = ::readlinkat(folder, name, target, sizeof target);
    const std::string_view text(target, size > 0 ? static_cast<std::size_t>(size) : 0);
    constexpr std::string_view Prefix = "socket:[";
    if (!text.starts_with(Prefix) || !text.ends_with(']'))
        return std::nullopt;
    ino_t inode = 0;
    const std::string_view digits = text.substr(Prefix.size(), text.size() - Prefix.size() - 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), inode).ec != std::errc{})
        return std::nullopt;
    return inode;
}

// Every socket in the descriptor table, read from /proc without calling anything on a descriptor.
std::vector<ShareSockets::SocketLink> SocketLinks()
{
    std::vector<ShareSockets::SocketLink> links;
    DIR* const folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return links;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        int fd = -1;
        const std::string_view name = entry->d_name;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{} || fd == own)
            continue;
        if (const std::optional<ino_t> inode = SocketInode(own, entry->d_name))
            links.push_back({fd, *inode});
    }
    ::closedir(folder);
    return links;
}

// Opened once for this process; a child made by fork opens its own, as the copy it inherits still names
// its parent. Called once before any load, and then only under the watch's lock.
int OwnPidFd()
{
    static std::atomic<pid_t> opener{0};
    static std::atomic<int> pidfd{-1};
    const pid_t self = ::getpid();
    if (opener.load() != self) {
        const int inherited = pidfd.exchange(static_cast<int>(::syscall(SYS_pidfd_open, self, 0)));
        if (inherited >= 0)
            ::close(inherited);
        opener = self;
    }
    return pidfd.load();
}

// Our own duplicate of descriptor `fd`, or -1. It comes with close-on-exec set.
int Duplicate(int fd)
{
    const int pidfd = OwnPidFd();
    return pidfd < 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, fd, 0));
}

bool IsTcp(int fd)
{
    int domain = 0;
    int type = 0;
    socklen_t size = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || (domain != AF_INET && domain != AF_INET6))
        return false;
    size = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

std::optional<tcp_info> TcpInfo(int fd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return std::nullopt;
    return info;
}

// The peer's port; nullopt while the connection has no peer yet (or never will).
std::optional<unsigned> PeerPort(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return std::nullopt;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return std::nullopt;
}

// A socket with no peer yet that may still become the connection: made but not yet connecting, or
// connecting.
bool Connecting(int fd)
{
    const std::optional<tcp_info> info = TcpInfo(fd);
    return info && (info->tcpi_state == TCP_SYN_SENT || info->tcpi_state == TCP_CLOSE);
}

} // namespace

ShareSockets::ShareSockets(unsigned port) : port_(port) {}

ShareSockets::~ShareSockets()
{
    for (const Owned& socket : owned_)
        ::close(socket.fd);
}

bool ShareSockets::Available()
{
    static const bool available = [] {
        const int probe = Duplicate(STDIN_FILENO);
        if (probe >= 0)
            ::close(probe);
        // EBADF: the call exists and is allowed, there was just nothing to duplicate.
        return probe >= 0 || errno == EBADF;
    }();
    return available;
}

bool ShareSockets::IsServerPort(unsigned port) const
{
    return port_ != 0 ? port == port_ : (port == 445 || port == 139);
}

void ShareSockets::BeginCall()
{
    // The calls of one load come one right after the other on the loading thread, and nothing of the
    // library runs between them: the table as the end of the call before (or the prune) read it is the
    // table now.
    std::optional<std::vector<SocketLink>> last = std::exchange(lastLinks_, std::nullopt);
    const std::vector<SocketLink> links = last ? std::move(*last) : SocketLinks();
    before_.clear();
    for (const SocketLink& link : links)
        before_.insert(link.inode);
}

bool ShareSockets::IsOurs(int fd) const
{
    return std::any_of(owned_.begin(), owned_.end(), [fd](const Owned& socket) { return socket.fd == fd; });
}

void ShareSockets::LetGo(const std::vector<SocketLink>& links)
{
    std::set<ino_t> held; // by a descriptor other than ours
    for (const SocketLink& link : links)
        if (!IsOurs(link.fd))
            held.insert(link.inode);
    // What the library has closed, and connections that turned out to lead elsewhere.
    std::erase_if(owned_, [&](Owned& socket) {
        bool keep = held.contains(socket.inode);
        if (keep && !socket.connected) {
            if (const std::optional<unsigned> peer = PeerPort(socket.fd))
                keep = socket.connected = IsServerPort(*peer);
            else
                keep = Connecting(socket.fd);
        }
        if (!keep)
            ::close(socket.fd);
        return !keep;
    });
}

void ShareSockets::Prune()
{
    lastLinks_ = SocketLinks();
    LetGo(*lastLinks_);
}

void ShareSockets::Adopt()
{
    const std::vector<SocketLink> links = SocketLinks();
    LetGo(links);
    for (const SocketLink& link : links) {
        const bool known =
            before_.contains(link.inode) || IsOurs(link.fd) ||
            std::any_of(owned_.begin(), owned_.end(), [&](const Owned& socket) { return socket.inode == link.inode; });
        if (known)
            continue;
        const int fd = Duplicate(link.fd);
        if (fd < 0)
            continue;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_ino != link.inode) {
            ::close(fd); // the number was closed, and perhaps reused, since the table was read
            continue;
        }
        const std::optional<unsigned> peer = IsTcp(fd) ? PeerPort(fd) : std::nullopt;
        const bool elsewhere = !IsTcp(fd) || (peer && !IsServerPort(*peer));
        if (!elsewhere && (peer || Connecting(fd))) {
            owned_.push_back({fd, link.inode, peer.has_value(), Clock::now()});
            continue;
        }
        ::close(fd);
        if (elsewhere)
            before_.insert(link.inode); // not the server's: not looked at again in this call
    }
    lastLinks_ = links;
}

std::optional<ShareSockets::Clock::time_point> ShareSockets::LastHeard(Clock::time_point since) const
{
    if (owned_.empty())
        return std::nullopt;
    const Clock::time_point now = Clock::now();
    Clock::time_point heard = since;
    for (const Owned& socket : owned_) {
        Clock::time_point socketHeard = socket.firstSeen;
        if (const std::optional<tcp_info> info = TcpInfo(socket.fd); info && info->tcpi_state != TCP_SYN_SENT)
            socketHeard = std::max(socketHeard, now - std::chrono::milliseconds(info->tcpi_last_data_recv));
        heard = std::max(heard, socketHeard);
    }
    return heard;
}

bool ShareSockets::AllOpen() const
{
    return std::all_of(owned_.begin(), owned_.end(), [](const Owned& socket) {
        if (!socket.connected)
            return true;
        const std::optional<tcp_info> info = TcpInfo(socket.fd);
        return info && info->tcpi_state == TCP_ESTABLISHED;
    });
}

void ShareSockets::ShutDown()
{
    for (const Owned& socket : owned_)
        ::shutdown(socket.fd, SHUT_RDWR);
}

} // namespace files
