#include "files/ShareWatchdog.h"

namespace files {
namespace {

// How often a running call is looked at: silence is noticed this much late at most.
constexpr auto Tick = std::chrono::milliseconds(100);

} // namespace

ShareWatchdog::ShareWatchdog(std::chrono::milliseconds silence, Clock::time_point deadline)
    : silence_(silence), deadline_(deadline), thread_([this] { Watch(); })
{
}

ShareWatchdog::~ShareWatchdog()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void ShareWatchdog::Follow(ShareSockets* sockets)
{
    const std::lock_guard lock(mutex_);
    sockets_ = sockets;
}

bool ShareWatchdog::GaveUp() const
{
    const std::lock_guard lock(mutex_);
    return gaveUp_;
}

void ShareWatchdog::Begin()
{
    {
        const std::lock_guard lock(mutex_);
        if (sockets_ != nullptr)
            sockets_->BeginCall();
        if (Clock::now() >= deadline_)
            gaveUp_ = true;
        if (gaveUp_)
            CutLocked();
        inCall_ = true;
        callStart_ = Clock::now();
    }
    changed_.notify_one();
}

void ShareWatchdog::End()
{
    const std::lock_guard lock(mutex_);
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

void ShareWatchdog::Watch()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!inCall_ || sockets_ == nullptr) {
            changed_.wait(lock);
            continue;
        }
        sockets_->Adopt();
        const Clock::time_point now = Clock::now();
        const std::optional<Clock::time_point> heard = sockets_->LastHeard(callStart_);
        if ((heard && now - *heard >= silence_) || now >= deadline_)
            gaveUp_ = true;
        if (gaveUp_)
            CutLocked();
        changed_.wait_for(lock, Tick);
    }
}

} // namespace files
