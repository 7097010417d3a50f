#include "files/ShareWatchdog.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace files {
namespace {

// How often a running call is looked at: silence is noticed this much late at most. A call that ends
// sooner is never looked at by the thread; its end looks at it.
constexpr auto Tick = std::chrono::milliseconds(100);

struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ShareWatchdog*> loads;
    bool threadRunning = false;
};

Watch& TheWatch();

// A child made by fork has none of its parent's threads: its first load starts a watching thread of its
// own. The lock is held across the fork, so that the child's is not held by a thread it does not have.
void LockForFork()
{
    TheWatch().mutex.lock();
}

void UnlockInParent()
{
    TheWatch().mutex.unlock();
}

void UnlockInChild()
{
    TheWatch().threadRunning = false;
    TheWatch().mutex.unlock();
}

// Never destroyed, like the thread that waits on it: a load may still end while the process exits.
Watch& TheWatch()
{
    static Watch* const watch = [] {
        auto* made = new Watch;
        ::pthread_atfork(LockForFork, UnlockInParent, UnlockInChild);
        return made;
    }();
    return *watch;
}

thread_local const std::atomic<bool>* ThreadCancel = nullptr;

} // namespace

void ShareWatchdog::CancelOnThisThread(const std::atomic<bool>* cancel)
{
    ThreadCancel = cancel;
}

void ShareWatchdog::Wake()
{
    TheWatch().changed.notify_all();
}

ShareWatchdog::ShareWatchdog(std::chrono::milliseconds silence, Clock::time_point deadline)
    : silence_(silence), deadline_(deadline), cancel_(ThreadCancel)
{
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    if (!watch.threadRunning) {
        std::thread(WatchAll).detach();
        watch.threadRunning = true;
    }
    watch.loads.push_back(this);
}

ShareWatchdog::~ShareWatchdog()
{
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    std::erase(watch.loads, this);
}

void ShareWatchdog::Follow(ShareSockets* sockets)
{
    const std::lock_guard lock(TheWatch().mutex);
    sockets_ = sockets;
}

bool ShareWatchdog::GaveUp() const
{
    const std::lock_guard lock(TheWatch().mutex);
    return gaveUp_;
}

void ShareWatchdog::Begin()
{
    Watch& watch = TheWatch();
    {
        const std::lock_guard lock(watch.mutex);
        if (sockets_ != nullptr)
            sockets_->BeginCall();
        if (Clock::now() >= deadline_ || Cancelled())
            gaveUp_ = true;
        if (gaveUp_)
            CutLocked();
        inCall_ = true;
        callStart_ = Clock::now();
    }
    watch.changed.notify_one();
}

void ShareWatchdog::End()
{
    const std::lock_guard lock(TheWatch().mutex);
    inCall_ = false;
    // A quick call may have made a connection between two looks.
    if (sockets_ != nullptr)
        sockets_->Adopt();
    if (gaveUp_)
        CutLocked();
}

void ShareWatchdog::CutLocked()
{
    if (sockets_ != nullptr)
        sockets_->ShutDown();
}

bool ShareWatchdog::Cancelled() const
{
    return cancel_ != nullptr && cancel_->load();
}

bool ShareWatchdog::LookLocked(Clock::time_point now)
{
    if (!inCall_ || sockets_ == nullptr)
        return false;
    if (Cancelled())
        gaveUp_ = true;
    if (gaveUp_ || now - callStart_ >= Tick) {
        sockets_->Adopt();
        const std::optional<Clock::time_point> heard = sockets_->LastHeard(callStart_);
        if ((heard && now - *heard >= silence_) || now >= deadline_)
            gaveUp_ = true;
    }
    if (gaveUp_)
        CutLocked();
    return true;
}

void ShareWatchdog::WatchAll()
{
    Watch& watch = TheWatch();
    std::unique_lock lock(watch.mutex);
    for (;;) {
        bool watching = false;
        const Clock::time_point now = Clock::now();
        for (ShareWatchdog* load : watch.loads)
            watching = load->LookLocked(now) || watching;
        // Woken early by a call that begins, or by a cancel.
        if (watching)
            watch.changed.wait_for(lock, Tick);
        else
            watch.changed.wait(lock);
    }
}

} // namespace files
