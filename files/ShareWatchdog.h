#pragma once
// The watchdog that bounds one load from a share: it gives the server up when it has said nothing for
// a while on the load's connections, and the whole load when it has gone on too long.
#include <atomic>
#include <chrono>

#include "files/ShareSockets.h"

namespace files {

// The library's own timeout holds for each request, and a server that answers slowly but steadily may
// take longer than that for one large read, while a server that has fallen silent would, after one
// request has failed, be asked more (a second logon, closing the file, leaving the share), each waiting
// out the timeout again. So the bound is kept here instead, on a thread of its own (one for the whole
// process, started with the first load and kept, since starting one costs more than a quick call): while
// a call runs it
// looks at the load's connections (ShareSockets, which acts only on our own duplicates of them, never
// on a descriptor of the library) and, once the server has been silent on all of them for `silence`,
// or the load has reached `deadline`, shuts them down. The library's pending and later requests on them
// then fail at once. From then on every connection the load makes is cut too: a load that was given up
// stays given up.
class ShareWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    ShareWatchdog(std::chrono::milliseconds silence, Clock::time_point deadline);
    ~ShareWatchdog();
    ShareWatchdog(const ShareWatchdog&) = delete;
    ShareWatchdog& operator=(const ShareWatchdog&) = delete;

    // The connections the next calls go over; nullptr for none. Not while a call runs.
    void Follow(ShareSockets* sockets);

    // Runs one call into the library under the watch.
    template <typename Call>
    auto Run(Call call)
    {
        Begin();
        struct End {
            ShareWatchdog& watch;
            ~End() { watch.End(); }
        } end{*this};
        return call();
    }

    // True once the load was given up: the server fell silent, the load ran out of time, or it was
    // cancelled.
    bool GaveUp() const;

    // The watchdogs made on the calling thread from now on give their load up once `*cancel` is set;
    // nullptr: none does. `*cancel` outlives them.
    static void CancelOnThisThread(const std::atomic<bool>* cancel);
    // Has the watch look at every load at once: after a cancel flag was set.
    static void Wake();

private:
    void Begin();
    void End();
    void CutLocked();
    bool Cancelled() const;
    // The watching thread's look at this load; false when no call of it runs. Under the watch's lock.
    bool LookLocked(Clock::time_point now);
    // The watching thread.
    static void WatchAll();

    // All below under the one lock of the watch.
    const std::chrono::milliseconds silence_;
    const Clock::time_point deadline_;
    const std::atomic<bool>* const cancel_;
    ShareSockets* sockets_ = nullptr;
    bool inCall_ = false;
    Clock::time_point callStart_;
    bool gaveUp_ = false;
};

} // namespace files
