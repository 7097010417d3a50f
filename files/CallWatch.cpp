/*
 * Shuts down the TCP sockets that appeared since a CallWatch was built, on request or when a
 * deadline passes, which wakes calls blocked on them. The constructor records the sockets already
 * open and starts a thread that waits in Watch. The mutex guards the deadline, the stop flag and
 * the socket list shared with that thread.
 */
#include "files/CallWatch.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace files {
namespace {

std::vector<Socket> TcpSockets()
{
    std::vector<Socket> sockets;
    DIR* const folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return sockets;
    while (const dirent* entry = ::readdir(folder)) {
        int fd = -1;
        const std::string_view name = entry->d_name;
        // Skips "." and "..", which are no numbers, and the descriptor of this very listing.
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{} || fd == ::dirfd(folder))
            continue;
        struct stat info {};
        int domain = 0;
        int type = 0;
        socklen_t size = sizeof domain;
        if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
            ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0)
            continue;
        // getsockopt overwrites the size, so it is set again.
        size = sizeof type;
        if ((domain == AF_INET || domain == AF_INET6) &&
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM)
            sockets.push_back({fd, info.st_ino});
    }
    ::closedir(folder);
    return sockets;
}

} // namespace

// The thread runs at once, so the members it uses must be declared before thread_.
CallWatch::CallWatch(int timeoutMs)
    : timeout_(timeoutMs), before_(TcpSockets()), thread_([this] { Watch(); })
{
}

CallWatch::~CallWatch()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

// Fixes the list: sockets opened later are left alone.
void CallWatch::TakeNewSockets()
{
    const std::lock_guard lock(mutex_);
    own_ = NewSockets();
    ownKnown_ = true;
}

void CallWatch::ShutDown()
{
    const std::lock_guard lock(mutex_);
    ShutDownLocked();
}

std::vector<Socket> CallWatch::NewSockets() const
{
    std::vector<Socket> fresh;
    for (const Socket& socket : TcpSockets())
        if (std::find(before_.begin(), before_.end(), socket) == before_.end())
            fresh.push_back(socket);
    return fresh;
}

void CallWatch::ShutDownLocked()
{
    for (const Socket& socket : ownKnown_ ? own_ : NewSockets()) {
        // Only while the descriptor still holds that very socket.
        struct stat info {};
        // Shut down but not closed, since the descriptor still belongs to its opener.
        if (::fstat(socket.fd, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socket.inode)
            ::shutdown(socket.fd, SHUT_RDWR);
    }
}

// An empty deadline cancels; the notification makes Watch drop its old waiting time.
void CallWatch::SetDeadline(std::optional<Clock::time_point> deadline)
{
    {
        const std::lock_guard lock(mutex_);
        deadline_ = deadline;
    }
    changed_.notify_one();
}

void CallWatch::Watch()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!deadline_) {
            changed_.wait(lock);
        } else if (Clock::now() >= *deadline_) {
            ShutDownLocked();
            // Cleared so that one deadline fires once instead of spinning the loop.
            deadline_.reset();
        } else {
            changed_.wait_until(lock, *deadline_);
        }
    }
}

} // namespace files
