#pragma once
// The watchdog that bounds each call into libsmbclient for one share file.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace files {

// A TCP socket of this process with its inode, which no later socket shares.
struct Socket {
    int fd;
    ino_t inode;
    friend bool operator==(const Socket&, const Socket&) = default;
};

// Bounds every call into the library for one file to `timeoutMs`. The library's timeout holds for each
// request, but after one has failed it goes on with more (a second logon, closing the file, leaving the
// share), each waiting out the timeout again on a server that has fallen silent. When a call overruns,
// or after a failure, the file's connections are shut down: the library's pending and later requests on
// them then fail at once.
//
// Which sockets it shuts down: the TCP sockets that appeared in the process since the watch was made.
// Each file has a context of its own, opened on the thread that made the watch, so during the open
// those are the file's connections; once the file is open they are fixed (TakeNewSockets) and no other
// connection is taken for one of them. A socket is shut down only while its descriptor still holds the
// very socket that was found (same inode), never a descriptor that has since been reused.
class CallWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallWatch(int timeoutMs);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    template <typename Call>
    auto Run(Call call)
    {
        SetDeadline(Clock::now() + timeout_);
        struct Disarm {
            CallWatch& watch;
            ~Disarm() { watch.SetDeadline(std::nullopt); }
        } disarm{*this};
        return call();
    }

    // The sockets that appeared since the watch began are the file's own from now on.
    void TakeNewSockets();
    void ShutDown();

private:
    std::vector<Socket> NewSockets() const;
    void ShutDownLocked();
    void SetDeadline(std::optional<Clock::time_point> deadline);
    void Watch();

    const std::chrono::milliseconds timeout_;
    const std::vector<Socket> before_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Socket> own_;
    bool ownKnown_ = false;
    std::optional<Clock::time_point> deadline_;
    bool stop_ = false;
    std::thread thread_; // last: it starts once everything above exists
};

} // namespace files
