#pragma once
// Our own duplicates of the TCP connections that one libsmbclient context makes to one server.
//
// The watchdog runs on a thread of its own while the library works on the loading thread, creating and
// closing descriptors as it goes. So nothing here ever calls a function on a descriptor of the library
// (or of anyone else in the process): sockets are found by reading the links in /proc/self/fd, which
// name each socket's inode without touching the descriptor, and the one descriptor number that links to
// a new socket is duplicated into one of our own with pidfd_getfd. The duplicate is kept only when it
// holds that very inode (the number may have been closed and reused in between), so from then on it is
// the same socket as the library's, for as long as we keep it, whatever happens to the library's number.
// Every inspection (state, last data heard) and every shutdown acts on our duplicates alone; shutting one
// down cuts the connection for the library too, which then fails its pending and later requests at once.
//
// Which sockets are the context's own: those that appear while a call into that context runs and whose
// peer is the server's port (445 or 139 when the path gives none). A connection still being set up has
// no peer yet; it is taken while it connects and let go if it turns out to lead elsewhere. Share loads run
// one at a time (the window loads on its one thread), so no other context's connection appears during
// the call; other sockets the process makes meanwhile lead elsewhere and are let go.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <vector>

namespace files {

class ShareSockets {
public:
    using Clock = std::chrono::steady_clock;

    // `port`: the server's port from the path, 0 for the standard ones.
    explicit ShareSockets(unsigned port);
    ~ShareSockets(); // closes our duplicates, never a descriptor of the library
    ShareSockets(const ShareSockets&) = delete;
    ShareSockets& operator=(const ShareSockets&) = delete;

    // False where the system does not let the process duplicate its own descriptors (no pidfd_getfd):
    // then no connection can be watched or cut.
    static bool Available();

    // Before a call: the sockets that exist now are nobody's new connection. Right after the end of the
    // call before, or after Prune, it takes the table as they read it.
    void BeginCall();
    // During or right after a call: takes duplicates of the connections that appeared since BeginCall,
    // and lets go of those the library has closed. Safe on any thread while the library works.
    void Adopt();
    // Between calls: only lets go of the connections the library has closed.
    void Prune();
    // When the server was last heard on any of the connections, but not before `since` nor before a
    // connection was first seen; nullopt while there is none (a name lookup is no silence of the server).
    std::optional<Clock::time_point> LastHeard(Clock::time_point since) const;
    // False when a connection the library still holds was closed or reset by the server. Between calls,
    // after Prune.
    bool AllOpen() const;
    // Cuts every connection.
    void ShutDown();

    // A descriptor number of this process and the socket it linked to when the table was read.
    struct SocketLink {
        int fd;
        ino_t inode;
    };

private:
    struct Owned {
        int fd; // our duplicate
        ino_t inode;
        bool connected; // its peer is known to be the server
        Clock::time_point firstSeen;
    };

    bool IsServerPort(unsigned port) const;
    bool IsOurs(int fd) const;
    void LetGo(const std::vector<SocketLink>& links);

    unsigned port_;
    std::vector<Owned> owned_;
    std::set<ino_t> before_;
    std::optional<std::vector<SocketLink>> lastLinks_; // as Adopt or Prune read the table last, once
};

} // namespace files
